// The import page of fxhost serve: plain DOM, no framework. Every call goes to the API that
// the README describes; the cookie set from the address's token authorises it.
"use strict";

const $ = (id) => document.getElementById(id);
const state = {
  cards: [], card: null, total: 0, loaded: 0, loading: null,
  chosen: new Map(),  // path -> size
  tiles: new Map(),   // path -> tile element
  job: null,
};

function formatBytes(bytes) {
  const units = ["B", "KB", "MB", "GB", "TB"];
  let value = bytes, unit = 0;
  while (value >= 1000 && unit < units.length - 1) { value /= 1000; unit++; }
  return (unit === 0 ? value : value.toFixed(value < 10 ? 1 : 0)) + " " + units[unit];
}

function formatDay(day) {
  const date = new Date(day + "T12:00:00");
  return date.toLocaleDateString(undefined,
    { weekday: "long", year: "numeric", month: "long", day: "numeric" });
}

async function api(path, options) {
  const response = await fetch(path, options);
  const body = await response.json().catch(() => ({}));
  if (!response.ok) throw new Error(body.error || response.statusText);
  return body;
}

function element(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attributes)) {
    if (key === "class") node.className = value;
    else if (key === "text") node.textContent = value;
    else node.setAttribute(key, value);
  }
  node.append(...children);
  return node;
}

// --- cards ---------------------------------------------------------------------------------

async function loadCards() {
  const { cards } = await api("/api/cards");
  state.cards = cards;
  const select = $("card");
  select.replaceChildren(...cards.map((card) =>
    element("option", { value: card.id, text: `${card.name} (${card.path})` })));
  $("card-note").textContent = cards.length ? "" : "No card found: insert one and it appears here.";
  const stillThere = cards.some((card) => card.id === state.card);
  if (stillThere) {
    select.value = state.card;
  } else {
    chooseCard(cards.length ? cards[0].id : null);
  }
}

function chooseCard(id) {
  state.card = id;
  state.total = 0;
  state.loaded = 0;
  state.loading = null;
  state.chosen.clear();
  state.tiles.clear();
  $("grid").replaceChildren();
  updateChosen();
  if (id) {
    $("card").value = id;
    loadMore();
  } else {
    $("more").textContent = "";
  }
}

// --- the grid ------------------------------------------------------------------------------

function loadMore() {
  if (!state.card || state.loading || (state.loaded && state.loaded >= state.total))
    return state.loading || Promise.resolve();
  const card = state.card;
  $("more").textContent = "Loading…";
  // A first screen's worth at once, for its thumbnails to start; then larger pages.
  const limit = state.loaded ? 200 : 40;
  state.loading = api(`/api/cards/${card}/items?offset=${state.loaded}&limit=${limit}`)
    .then((page) => {
      if (card !== state.card) return;
      state.total = page.total;
      state.loaded += page.items.length;
      page.items.forEach(addTile);
      $("more").textContent = page.total === 0 ? "No photos or videos on this card."
        : state.loaded < page.total ? `${state.loaded} of ${page.total} shown` : `${page.total} files`;
    })
    .catch((error) => { $("more").textContent = "Cannot list the card: " + error.message; })
    .finally(() => { if (card === state.card) state.loading = null; });
  return state.loading;
}

function daySection(day) {
  let section = document.getElementById("day-" + day);
  if (section) return section.querySelector(".day-tiles");
  const toggle = element("input", { type: "checkbox", "aria-label": "Choose all of " + formatDay(day) });
  toggle.addEventListener("change", () => {
    section.querySelectorAll(".tile input").forEach((box) => setChosen(box, toggle.checked));
    updateChosen();
  });
  section = element("section", { id: "day-" + day, class: "day" },
    element("h2", {}, toggle, element("span", { text: formatDay(day) })),
    element("div", { class: "day-tiles" }));
  section.dataset.day = day;
  // Newest day first, whatever order the file times gave.
  const later = [...$("grid").children].find((other) => other.dataset.day < day);
  $("grid").insertBefore(section, later || null);
  return section.querySelector(".day-tiles");
}

// Within its day, a tile goes after the ones taken later; the files mostly come in that order,
// so the search from the end stops at once.
function placeTile(tiles, tile) {
  const taken = tile.dataset.captured;
  let before = null;
  for (let other = tiles.lastElementChild; other && other.dataset.captured < taken;
       other = other.previousElementSibling)
    before = other;
  tiles.insertBefore(tile, before);
}

function formatDuration(seconds) {
  const whole = Math.round(seconds);
  const h = Math.floor(whole / 3600), m = Math.floor((whole % 3600) / 60), s = whole % 60;
  const two = (n) => String(n).padStart(2, "0");
  return h ? `${h}:${two(m)}:${two(s)}` : `${m}:${two(s)}`;
}

function addTile(item) {
  const box = element("input", { type: "checkbox", "aria-label": "Choose " + item.name });
  box.dataset.path = item.path;
  box.dataset.size = item.size;
  box.addEventListener("change", () => { setChosen(box, box.checked); updateChosen(); });
  const time = item.captured.slice(11, 16);
  const placeholder = item.type !== "video" ? item.type
    : "▶ " + (item.duration !== undefined ? formatDuration(item.duration) : "video");
  const picture = item.thumb
    ? element("img", { src: item.thumb, alt: "", loading: "lazy", decoding: "async" })
    : element("div", { class: "video", text: placeholder });
  const tile = element("label", { class: "tile", title: item.relative }, box, picture,
    element("div", { class: "meta" },
      element("div", { class: "name", text: item.name }),
      element("div", { text: `${time} · ${formatBytes(item.size)} · ${item.type}` })));
  tile.dataset.captured = item.captured;
  state.tiles.set(item.path, tile);
  if (item.imported) markTile(item.path, "imported before", false, tile);
  placeTile(daySection(item.day), tile);
}

function setChosen(box, on) {
  box.checked = on;
  if (on) state.chosen.set(box.dataset.path, Number(box.dataset.size));
  else state.chosen.delete(box.dataset.path);
}

function updateChosen() {
  let bytes = 0;
  for (const size of state.chosen.values()) bytes += size;
  const count = state.chosen.size;
  $("chosen").textContent = count ? `${count} chosen (${formatBytes(bytes)})` : "Nothing chosen";
  $("import").disabled = count === 0 || state.job !== null;
  document.querySelectorAll(".day").forEach((section) => {
    const boxes = [...section.querySelectorAll(".tile input")];
    const on = boxes.filter((b) => b.checked).length;
    const toggle = section.querySelector("h2 input");
    toggle.checked = on === boxes.length && on > 0;
    toggle.indeterminate = on > 0 && on < boxes.length;
  });
}

async function chooseAll(on) {
  if (on) while (state.card && state.loaded < state.total) await loadMore();
  document.querySelectorAll(".tile input").forEach((box) => setChosen(box, on));
  updateChosen();
}

// --- import --------------------------------------------------------------------------------

async function startImport(event) {
  event.preventDefault();
  $("summary").replaceChildren();
  try {
    const body = {
      card: state.card, paths: [...state.chosen.keys()],
      destination: $("destination").value.trim(), deleteAfter: $("delete-after").checked,
      layout: $("layout").value.trim(),
      backups: [...document.querySelectorAll(".backup")].map((input) => input.value.trim())
        .filter((folder) => folder !== ""),
    };
    const started = await api("/api/imports", {
      method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body),
    });
    follow(started, body.deleteAfter);
  } catch (error) {
    showSummary([element("p", { class: "bad", text: "Not started: " + error.message })]);
  }
}

function follow(started, deleteAfter) {
  const job = { id: started.id, files: 0, bytes: 0, doneBytes: 0, events: null, problems: [], notes: [],
                deleteAfter };
  state.job = job;
  $("progress").hidden = false;
  $("cancel").hidden = false;
  $("cancel").disabled = false;
  updateChosen();
  job.events = new EventSource(started.events);
  job.events.onmessage = (message) => onImportEvent(job, JSON.parse(message.data));
}

function setBar(id, done, total) {
  const percent = total > 0 ? Math.min(100, Math.round((done / total) * 100)) : 100;
  $(id).value = percent;
  $(id + "-text").textContent = `${percent}% · ${formatBytes(done)} of ${formatBytes(total)}`;
}

function markTile(path, text, failed, known) {
  const tile = known || state.tiles.get(path);
  if (!tile) return;
  tile.classList.toggle("imported", !failed);
  tile.classList.toggle("failed", failed);
  tile.querySelector(".badge")?.remove();
  tile.append(element("span", { class: "badge", text }));
}

const baseName = (path) => (path || "").split("/").pop();

// What happened to one file, as the tile's badge and, when it needs saying, a sentence.
function fileOutcome(event) {
  const name = event.relative || event.path;
  const kept = event.keptCause ? ` The original stays on the card: ${event.keptCause}.` : "";
  switch (event.status) {
    case "copied":
      if (event.conflict === "renamed")
        return { badge: "imported", imported: true, text:
          `${name}: a different file already had its name (${event.conflictWith}); ` +
          `imported beside it as ${baseName(event.destination)}.${kept}` };
      return { badge: "imported", imported: true, text: kept ? name + ":" + kept : "" };
    case "already-there":
      return { badge: "already there", imported: true, text: "" };
    case "already-imported":
      return { badge: "imported before", imported: true, text: "" };
    case "conflict-skipped":
      return { badge: "conflict", imported: false, text:
        `${name}: not imported, a different file has its name at the destination ` +
        `(${event.conflictWith}).` };
    default:
      return { badge: "failed", imported: false, text:
        `${name}: ${event.cause || event.code || "failed"}.${kept}` };
  }
}

function onImportEvent(job, event) {
  switch (event.event) {
    case "accepted":  // the server took the order
    case "start":     // the engine planned it, companions included
      job.files = event.files;
      job.bytes = event.bytes;
      setBar("overall", 0, job.bytes);
      setBar("file", 0, 0);
      break;
    case "progress":
      setBar("file", event.bytes, event.total);
      $("file-text").textContent += " · " + baseName(event.file);
      if (event.runTotal) setBar("overall", event.runBytes, event.runTotal);
      break;
    case "file": {
      job.doneBytes += event.size;
      setBar("overall", job.doneBytes, job.bytes);
      setBar("file", event.size, event.size);
      $("file-text").textContent += " · " + baseName(event.relative);
      const outcome = fileOutcome(event);
      markTile(event.path, outcome.badge, !outcome.imported);
      if (outcome.text) job.problems.push(outcome.text);
      // Handled: no longer chosen, so a second Import does not ask for it again.
      const box = state.tiles.get(event.path)?.querySelector("input");
      if (box && outcome.imported) setChosen(box, false);
      break;
    }
    case "audit":
      for (const folder of event.unreadable || [])
        job.problems.push(`${folder.folder}: cannot be read (${folder.cause}).`);
      break;
    case "waiting":   // another import into one of its folders runs first
      $("file-text").textContent = event.message;
      break;
    case "stopping":
    case "note":
    case "warning":
      job.notes.push(event.message);
      break;
    case "error":
      job.problems.push(event.message + (event.hint ? " " + event.hint : ""));
      break;
    case "summary":
      job.summary = event;
      break;
    case "end":
      job.events.close();
      finish(job, event.exitCode);
      break;
  }
}

function finish(job, exitCode) {
  state.job = null;
  $("cancel").hidden = true;
  const s = job.summary;
  const good = exitCode === 0;
  const parts = [];
  if (s) {
    // The engine's own summary lines: the same words as fxhost import prints.
    const lines = s.lines && s.lines.length ? s.lines : [`${s.copied} copied, ${s.failed} failed`];
    lines.forEach((line, i) =>
      parts.push(element("p", { class: i === 0 ? (good ? "good" : "bad") : "", text: line })));
  } else {
    parts.push(element("p", { class: "bad", text: "The import did not run." }));
  }
  for (const note of job.notes) parts.push(element("p", { text: note }));
  if (job.problems.length)
    parts.push(element("ul", {}, ...job.problems.map((p) => element("li", { text: p }))));
  showSummary(parts);
  updateChosen();
  // Originals may have left the card: show what is on it now.
  if (job.deleteAfter) chooseCard(state.card);
}

function showSummary(parts) {
  $("summary").replaceChildren(...parts);
}

async function cancelImport() {
  if (!state.job) return;
  $("cancel").disabled = true;
  await api(`/api/imports/${state.job.id}/cancel`, { method: "POST" }).catch(() => {});
}

// One field per backup folder of the command line, at least one; a folder name may hold any
// character, so they are never joined into one text.
function showBackups(folders) {
  const first = document.querySelector(".backup-field");
  $("backup").value = folders[0] || "";
  let last = first;
  folders.slice(1).forEach((folder) => {
    const field = first.cloneNode(true);
    const input = field.querySelector("input");
    input.removeAttribute("id");
    input.value = folder;
    last.after(field);
    last = field;
  });
}

// --- start ---------------------------------------------------------------------------------

async function start() {
  const settings = await api("/api/settings");
  $("destination").value = settings.destination;
  $("delete-after").checked = settings.deleteAfter;
  $("layout").value = settings.layout;
  showBackups(settings.backups || []);
  // Open when the command line chose a layout or backup, so the page shows what will happen.
  $("more-options").open = Boolean(settings.layout || (settings.backups || []).length);
  $("layout-help").textContent = "Layout fields: " + settings.layoutFields +
    ", e.g. {year}/{year}-{month}-{day}/{name}. Empty: the card's own folders.";
  $("card").addEventListener("change", () => chooseCard($("card").value));
  $("all").addEventListener("click", () => chooseAll(true));
  $("none").addEventListener("click", () => chooseAll(false));
  $("import-form").addEventListener("submit", startImport);
  $("cancel").addEventListener("click", cancelImport);
  new IntersectionObserver((entries) => {
    if (entries.some((entry) => entry.isIntersecting)) loadMore();
  }, { rootMargin: "600px" }).observe($("more"));
  new EventSource("/api/cards/events").onmessage = () => loadCards();
  await loadCards();
}

start().catch((error) => {
  $("card-note").textContent = "The page cannot reach fxhost: " + error.message;
});
