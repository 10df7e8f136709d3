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
from selenium.webdriver.support.ui import WebDriverWait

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


def start_server(build, fixture, dest, cache):
    env = dict(os.environ, USBSOURCE_SYSROOT=fixture["systemRoot"], XDG_CACHE_HOME=cache,
               XDG_DATA_HOME=os.path.join(cache, "data"))
    server = subprocess.Popen([os.path.join(build, "fxhost"), "serve", dest, "--json"],
                              stdout=subprocess.PIPE, env=env, text=True)
    line = server.stdout.readline()  # the server prints its address at once
    return server, json.loads(line)["url"]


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
    server, url = start_server(build, fixture, dest, os.path.join(work, "cache"))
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
        # Every photo's thumbnail arrives as a picture, the unreadable one as its placeholder.
        page.wait("thumbnails", lambda: page.script(
            "return [...document.querySelectorAll('.tile img')].every(i => i.complete && i.naturalWidth > 0)"))
        assert page.script("return document.querySelectorAll('.tile img').length") == 6
        assert page.script("return document.querySelectorAll('.tile .video').length") == 1
        driver.save_screenshot(os.path.join(shots, "serve-grid.png"))

        driver.find_element(By.CSS_SELECTOR, "#more-options summary").click()
        layout = driver.find_element(By.ID, "layout")
        layout.clear()
        layout.send_keys("{year}/{year}-{month}-{day}/{name}")
        page.box("IMG_0001.JPG").click()
        page.box("IMG_0003.JPG").click()
        assert "2 chosen" in driver.find_element(By.ID, "chosen").text
        summary = page.import_and_wait()
        assert "2 copied" in summary and "0 failed" in summary, summary
        assert page.script("return document.getElementById('overall').value") == 100
        placed = {"2024/2024-06-14/IMG_0001.JPG", "2024/2024-06-15/IMG_0003.JPG",
                  "2024/2024-06-15/IMG_0005.JPG"}
        assert files_below(dest) == placed, files_below(dest)
        driver.save_screenshot(os.path.join(shots, "serve-imported.png"))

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
