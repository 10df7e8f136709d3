#!/usr/bin/python3
"""The import page in a real browser: headless Chromium driven through WebDriver against the
built `fxhost serve` on a fixture card of real JPEGs with EXIF previews.

Usage: browser_test.py BUILD_DIR [SCREENSHOT_DIR]   (run by ctest as serve_browser_test)
Exit status 0 when every check held, 1 when one failed, 77 when Chromium cannot start at all.
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.common.exceptions import TimeoutException, WebDriverException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

LAYOUT = "{year}/{year}-{month}-{day}/{name}"
WAIT = 20  # seconds any one thing may take before the test calls it failed
SKIP = 77


def start_browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--user-data-dir=" + profile, "--window-size=1200,900"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium refuses to run its sandbox as root
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def start_server(build, fixture, dest, cache, options):
    env = dict(os.environ, USBSOURCE_SYSROOT=fixture["systemRoot"], XDG_CACHE_HOME=cache,
               XDG_DATA_HOME=os.path.join(cache, "data"))
    server = subprocess.Popen([os.path.join(build, "fxhost"), "serve", dest, "--json"] + options,
                              stdout=subprocess.PIPE, env=env, text=True)
    # The server prints its address at once, after notes on the folders it made.
    for line in server.stdout:
        event = json.loads(line)
        if event["event"] == "serving":
            return server, event["url"]
    raise AssertionError("fxhost serve printed no address")


class Page:
    def __init__(self, driver):
        self.driver = driver

    def wait(self, what, condition):
        try:
            return WebDriverWait(self.driver, WAIT, poll_frequency=0.1).until(lambda d: condition())
        except TimeoutException:
            raise AssertionError("timed out waiting: " + what)

    def tiles(self):
        return self.driver.find_elements(By.CSS_SELECTOR, ".tile")

    def box(self, name):
        box = self.driver.find_element(By.CSS_SELECTOR, f'.tile input[aria-label="Choose {name}"]')
        # Into the middle of the view, clear of the sticky import bar.
        self.driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", box)
        return box

    def script(self, code):
        return self.driver.execute_script(code)

    def import_and_wait(self):
        self.driver.find_element(By.ID, "import").click()
        self.wait("the summary", lambda: self.driver.find_element(By.CSS_SELECTOR, "#summary p"))
        return self.driver.find_element(By.ID, "summary").text


def files_below(folder):
    found = set()
    for root, folders, names in os.walk(folder):
        if ".usbsource" in folders:
            folders.remove(".usbsource")  # the import reports
        for name in names:
            found.add(os.path.relpath(os.path.join(root, name), folder))
    return found


def run(build, shots, work):
    fixture = json.loads(subprocess.check_output([os.path.join(build, "serve_fixture"), work]))
    dest = os.path.join(work, "dest")
    # A different photo already has one card name at the destination: a conflict.
    os.makedirs(os.path.join(dest, "2024/2024-06-15"))
    with open(os.path.join(dest, "2024/2024-06-15/IMG_0005.JPG"), "wb") as other:
        other.write(b"another camera's photo")
    profile = os.path.join(work, "profile")
    os.mkdir(profile)
    try:
        driver = start_browser(profile)
    except WebDriverException as error:
        print("browser test skipped: chromium cannot start:", str(error).splitlines()[0])
        return SKIP
    # The command line's options are what the page proposes: two backups, a dated layout.
    backups = [os.path.join(work, "backup one"), os.path.join(work, "backup two")]
    server, url = start_server(build, fixture, dest, os.path.join(work, "cache"),
                               ["--layout", LAYOUT, "--backup", backups[0], "--backup", backups[1]])
    try:
        page = Page(driver)
        driver.set_page_load_timeout(WAIT)
        driver.get(url)
        page.wait("the card in the list", lambda: "PHOTOCARD" in driver.find_element(By.ID, "card").text)
        page.wait("seven tiles", lambda: len(page.tiles()) == 7)
        # Grouped by the day each was taken, from its EXIF, whatever its file time says.
        day = page.script("return document.querySelector('.tile input[aria-label=\"Choose IMG_0002.JPG\"]')"
                          ".closest('.day').id")
        assert day == "day-2024-06-14", day
        days = page.script("return [...document.querySelectorAll('.day')].map(s => s.dataset.day)")
        assert days == sorted(days, reverse=True) and days[-2:] == ["2024-06-15", "2024-06-14"], days
        video = driver.find_element(By.CSS_SELECTOR, ".tile .video").text
        assert video == "▶ 1:23", video  # its length, from the movie header
        # Every photo's thumbnail arrives as a picture, the unreadable one as its placeholder.
        page.wait("thumbnails", lambda: page.script(
            "return [...document.querySelectorAll('.tile img')].every(i => i.complete && i.naturalWidth > 0)"))
        assert page.script("return document.querySelectorAll('.tile img').length") == 6
        assert page.script("return document.querySelectorAll('.tile .video').length") == 1
        driver.save_screenshot(os.path.join(shots, "serve-grid.png"))
        # Everything the page loaded came from the server itself.
        elsewhere = page.script("return performance.getEntriesByType('resource').map(e => e.name)"
                                ".filter(n => !n.startsWith(location.origin + '/'))")
        assert elsewhere == [], elsewhere

        # Ticking by the keyboard: a whole day, all, none.
        chosen = lambda: driver.find_element(By.ID, "chosen").text
        day_box = driver.find_element(By.CSS_SELECTOR, "#day-2024-06-14 h2 input")
        day_box.send_keys(Keys.SPACE)
        assert chosen().startswith("2 chosen"), chosen()
        day_box.send_keys(Keys.SPACE)
        driver.find_element(By.ID, "all").send_keys(Keys.ENTER)
        page.wait("all chosen", lambda: chosen().startswith("7 chosen"))
        driver.find_element(By.ID, "none").send_keys(Keys.SPACE)
        page.wait("none chosen", lambda: chosen() == "Nothing chosen")

        driver.find_element(By.CSS_SELECTOR, "#more-options summary").click()
        fields = page.script("return [document.getElementById('destination').value, "
                             "document.getElementById('layout').value, "
                             "...[...document.querySelectorAll('.backup')].map(i => i.value)]")
        assert fields == [dest, LAYOUT] + backups, fields
        page.box("IMG_0001.JPG").click()
        page.box("IMG_0003.JPG").send_keys(Keys.SPACE)
        assert "2 chosen" in chosen(), chosen()
        # Enter in the destination field starts the import, as in any form.
        driver.find_element(By.ID, "destination").send_keys(Keys.ENTER)
        page.wait("the summary", lambda: driver.find_element(By.CSS_SELECTOR, "#summary p"))
        summary = driver.find_element(By.ID, "summary").text
        assert "2 copied" in summary and "0 failed" in summary, summary
        assert page.script("return document.getElementById('overall').value") == 100
        placed = {"2024/2024-06-14/IMG_0001.JPG", "2024/2024-06-15/IMG_0003.JPG",
                  "2024/2024-06-15/IMG_0005.JPG"}
        assert files_below(dest) == placed, files_below(dest)
        for backup in backups:
            assert files_below(backup) == placed - {"2024/2024-06-15/IMG_0005.JPG"}, backup
        driver.save_screenshot(os.path.join(shots, "serve-imported.png"))

        # A new visit greys what the history knows.
        driver.get(url)
        page.wait("seven tiles again", lambda: len(page.tiles()) == 7)
        greyed = page.script("return [...document.querySelectorAll('.tile.imported .name')]"
                             ".map(n => n.textContent).sort()")
        assert greyed == ["IMG_0001.JPG", "IMG_0003.JPG"], greyed

        # The conflicting name: imported beside the other file, and the page says why.
        page.wait("the import button back", lambda: driver.find_element(By.ID, "import").is_enabled()
                  or not page.script("return document.getElementById('cancel').hidden === false"))
        page.box("IMG_0005.JPG").click()
        summary = page.import_and_wait()
        causes = [li.text for li in driver.find_elements(By.CSS_SELECTOR, "#summary li")]
        assert any("IMG_0005.JPG" in cause and "different file" in cause for cause in causes), \
            (summary, causes)
        with open(os.path.join(dest, "2024/2024-06-15/IMG_0005.JPG"), "rb") as kept:
            assert kept.read() == b"another camera's photo"
        beside = files_below(dest) - placed
        assert len(beside) == 1 and "IMG_0005" in beside.pop(), files_below(dest)
        driver.save_screenshot(os.path.join(shots, "serve-conflict.png"))

        driver.set_window_size(390, 844)
        driver.save_screenshot(os.path.join(shots, "serve-phone.png"))
        width = page.script("return document.documentElement.scrollWidth")
        assert width <= 390, f"the page is {width} px wide at phone width"
    finally:
        driver.quit()
        server.send_signal(signal.SIGINT)
        try:
            server.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            server.kill()
            raise AssertionError("fxhost serve did not stop on Ctrl-C")
    print("browser test passed")
    return 0


def main():
    build = os.path.abspath(sys.argv[1])
    shots = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else build)
    os.makedirs(shots, exist_ok=True)
    work = tempfile.mkdtemp(prefix="fxhost-browser-")
    try:
        return run(build, shots, work)
    except (AssertionError, WebDriverException) as failure:
        print("browser test FAILED:", str(failure).splitlines()[0] if str(failure) else failure)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
