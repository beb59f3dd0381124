/*
 * Holds the whole overlay page, with its styles and script, as one constant, so that serving it
 * reads no file. In the browser, the script first takes size, colour, alignment and the number of
 * recent tracks from the page's query. It then subscribes to "events", and show() handles each
 * message: it compares the track with the one on display, works out the earlier tracks and changes
 * the text, after a fade unless it is the first.
 */
#include "output/overlay/overlay_page.h"

namespace spinwatch::output::overlay {

// The view points at a literal that lives as long as the program, so a caller may keep it without
// a copy.
std::string_view overlay_page() {
  // The text must not contain the raw string's closing delimiter. Query values out of range leave
  // the defaults, while recent is clamped: 80 gives 50 and "abc" gives 0. The server's tracks come
  // oldest first, so show() drops the last one, the current track, and reverses the rest: A, B, C
  // gives B, A. TRANSITION_MS must match the 0.3s in the styles, or the text changes in mid-fade.
  // A new track cancels the pending change, so of two in quick succession only the later is
  // displayed. Titles are set through textContent, so markup in them appears as plain characters.
  static constexpr std::string_view PAGE = R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Now playing</title>
<style>
  :root {
    /* Fits a full-screen source as well as a small box; ?size= overrides it. */
    --size: clamp(14px, min(3.2vw, 24vh), 200px);
    --color: #ffffff;
    --align: left;
  }
  html, body { margin: 0; background: transparent; overflow: hidden; }
  body {
    padding: 0.35em 0.6em;
    font: 700 var(--size)/1.2 system-ui, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif;
    color: var(--color);
    text-align: var(--align);
    /* Readable over bright and dark video alike. */
    text-shadow: 0 0.03em 0.08em rgba(0, 0, 0, 0.9), 0 0 0.35em rgba(0, 0, 0, 0.6);
  }
  .line { white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
  #now { transition: opacity 0.3s ease, transform 0.3s ease; }
  #now.changing { opacity: 0; transform: translateY(0.25em); }
  #artist { font-size: 0.72em; font-weight: 500; opacity: 0.92; }
  #recent { list-style: none; margin: 0.45em 0 0; padding: 0; font-size: 0.5em; font-weight: 500; opacity: 0.75; }
</style>
</head>
<body>
<div id="now"><div id="title" class="line"></div><div id="artist" class="line"></div></div>
<ol id="recent"></ol>
<script>
"use strict";
const query = new URLSearchParams(location.search);
const root = document.documentElement.style;
const size = Number(query.get("size"));
if (size >= 4 && size <= 1000) root.setProperty("--size", size + "px");
const color = query.get("color") || "";
if (/^#?([0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i.test(color))
  root.setProperty("--color", color.startsWith("#") ? color : "#" + color);
else if (/^[a-z]{3,30}$/i.test(color)) root.setProperty("--color", color);
if (["left", "center", "right"].includes(query.get("align")))
  root.setProperty("--align", query.get("align"));
const recentCount = Math.min(Math.max(parseInt(query.get("recent"), 10) || 0, 0), 50);

const now = document.getElementById("now");
const title = document.getElementById("title");
const artist = document.getElementById("artist");
const recent = document.getElementById("recent");
const TRANSITION_MS = 300;
let shown;        // the current track's fields as JSON, to tell a new track from a repeat
let seen = [];    // tracks this page has shown, newest first
let pending;

function line(track) {
  return [track.artist, track.title].filter(Boolean).join(" \u2013 ");
}

function showRecent(tracks) {
  recent.replaceChildren(...tracks.slice(0, recentCount).map((track) => {
    const item = document.createElement("li");
    item.className = "line";
    item.textContent = line(track);
    return item;
  }));
}

// What tells a new track from a repeat: its comment fields, not the times the
// writer gave it, so a header sent again (a reconnection) changes nothing.
function fields(track) {
  if (!track) return track;
  const { Offset, OffsetSeconds, Started, ...rest } = track;
  return rest;
}

function show(data) {
  const track = data.track;
  const key = JSON.stringify(fields(track));
  if (key === shown) return;
  const first = shown === undefined;
  shown = key;
  if (track) seen.unshift(track);
  seen = seen.slice(0, recentCount + 1);
  // Earlier tracks: the server's history when it keeps one, else what this page saw.
  const history = (data.tracks || []).slice(0, -1).reverse();
  const earlier = history.length > 0 ? history : seen.slice(1);
  const apply = () => {
    title.textContent = track ? track.title || track.artist || "" : "";
    artist.textContent = track && track.title ? track.artist || "" : "";
    showRecent(earlier);
    now.classList.remove("changing");
  };
  clearTimeout(pending);
  if (first) return apply();
  now.classList.add("changing");
  pending = setTimeout(apply, TRANSITION_MS);
}

// The browser reconnects by itself, and the server sends the current track first.
new EventSource("events").onmessage = (event) => show(JSON.parse(event.data));
</script>
</body>
</html>
)PAGE";
  return PAGE;
}

}  // namespace spinwatch::output::overlay
