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
  state.loading = api(`/api/cards/${card}/items?offset=${state.loaded}&limit=200`)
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
  $("grid").append(section);
  return section.querySelector(".day-tiles");
}

function addTile(item) {
  const box = element("input", { type: "checkbox", "aria-label": "Choose " + item.name });
  box.dataset.path = item.path;
  box.dataset.size = item.size;
  box.addEventListener("change", () => { setChosen(box, box.checked); updateChosen(); });
  const time = item.modified.slice(11, 16);
  const picture = item.thumb
    ? element("img", { src: item.thumb, alt: "", loading: "lazy", decoding: "async" })
    : element("div", { class: "video", text: item.type === "video" ? "▶ video" : item.type });
  const tile = element("label", { class: "tile", title: item.relative }, box, picture,
    element("div", { class: "meta" },
      element("div", { class: "name", text: item.name }),
      element("div", { text: `${time} · ${formatBytes(item.size)} · ${item.type}` })));
  state.tiles.set(item.path, tile);
  daySection(item.day).append(tile);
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
  const job = { id: started.id, files: 0, bytes: 0, doneBytes: 0, events: null, problems: [],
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

function markTile(path, text, failed) {
  const tile = state.tiles.get(path);
  if (!tile) return;
  tile.classList.toggle("imported", !failed);
  tile.classList.toggle("failed", failed);
  tile.querySelector(".badge")?.remove();
  tile.append(element("span", { class: "badge", text }));
}

// One sentence a person reads for what happened to a file that was not simply copied.
function problemText(event) {
  const name = event.relative || event.path || "";
  if (event.status === "skipped") return `${name}: already at the destination, not copied`;
  if (event.status === "conflict")
    return `${name}: ${event.reason || "another file has its name at the destination"}`;
  return `${name}: ${event.reason || event.code || "failed"}`;
}

function onImportEvent(job, event) {
  switch (event.event) {
    case "start":
      job.files = event.files;
      job.bytes = event.bytes;
      setBar("overall", 0, job.bytes);
      setBar("file", 0, 0);
      break;
    case "progress":
      setBar("file", event.bytes, event.total);
      setBar("overall", job.doneBytes + event.bytes, job.bytes);
      $("file-text").textContent += " · " + (event.file || "").split("/").pop();
      break;
    case "file":
      job.doneBytes += event.size;
      setBar("overall", job.doneBytes, job.bytes);
      setBar("file", event.size, event.size);
      $("file-text").textContent += " · " + (event.relative || "").split("/").pop();
      if (event.status === "copied") {
        markTile(event.path, "imported", false);
        // Imported: no longer chosen, so a second Import does not ask for it again.
        const box = state.tiles.get(event.path)?.querySelector("input");
        if (box) setChosen(box, false);
      } else {
        markTile(event.path, event.status === "skipped" ? "already there" : event.status,
          event.status !== "skipped");
        job.problems.push(problemText(event));
      }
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
  const parts = [];
  if (s) {
    const words = [`${s.copied} copied (${formatBytes(s.bytes)})`];
    if (s.skipped) words.push(`${s.skipped} already there`);
    if (s.conflicts) words.push(`${s.conflicts} name conflicts`);
    words.push(`${s.failed} failed`);
    let line = words.join(", ") + `, of ${s.listed} ${s.listed === 1 ? "file" : "files"}.`;
    if (s.interrupted) line += " Stopped before the end: import again to copy the rest.";
    parts.push(element("p", { class: exitCode === 0 ? "good" : "bad", text: line }));
  } else {
    parts.push(element("p", { class: "bad", text: "The import did not run." }));
  }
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

// --- start ---------------------------------------------------------------------------------

async function start() {
  const settings = await api("/api/settings");
  $("destination").value = settings.destination;
  $("delete-after").checked = settings.deleteAfter;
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
