#!/usr/bin/python3
"""Runs the manual panel's page scripts in WebKitGTK, the engine the panel uses on Linux, and
checks what they answer and do to fixture pages of our own.

    manual_page_oracle.py <manual-page-scripts tool> <fixture folder>

The scripts come from the tool, exactly as the program builds them. Each page is loaded into an
800 x 600 offscreen view; a script runs after the page's load-finished event."""

import os
import subprocess
import sys
import time

import warnings

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.0")
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

# run_javascript is the call WebKitGTK 4.0's bindings have had longest; its deprecation is noise here.
warnings.filterwarnings("ignore", category=DeprecationWarning)

tool, fixtures = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
failures = []


def script(*arguments):
    return subprocess.run([tool, *arguments], check=True, capture_output=True, text=True).stdout


def pump_until(condition, timeout_s=10.0):
    deadline = time.monotonic() + timeout_s
    while not condition():
        if time.monotonic() > deadline:
            return False
        Gtk.main_iteration_do(False)
        if not condition():
            time.sleep(0.002)
    return True


class Page:
    def __init__(self, name):
        self.window = Gtk.OffscreenWindow()
        self.view = WebKit2.WebView()
        self.view.set_size_request(800, 600)
        self.window.add(self.view)
        self.window.show_all()
        self.loaded = False
        self.view.connect("load-changed", self._on_load_changed)
        self.view.load_uri(GLib.filename_to_uri(f"{fixtures}/{name}", None))
        if not pump_until(lambda: self.loaded):
            raise SystemExit(f"{name} did not load")

    def _on_load_changed(self, _view, event):
        if event == WebKit2.LoadEvent.FINISHED:
            self.loaded = True

    def run(self, text):
        answer = {}

        def finished(view, result):
            try:
                value = view.run_javascript_finish(result).get_js_value()
                answer["value"] = "undefined" if value.is_undefined() else value.to_string()
            except GLib.Error as error:
                answer["value"] = "error: " + error.message

        self.view.run_javascript(text, None, finished)
        if not pump_until(lambda: "value" in answer):
            return "no answer"
        return answer["value"]

    def resize(self, width, height):
        self.view.set_size_request(width, height)
        self.window.resize(width, height)

    def close(self):
        self.window.destroy()


def expect(what, actual, expected):
    if actual != expected:
        failures.append(f"{what}: expected {expected!r}, got {actual!r}")


def find_checks():
    page = Page("find.html")
    top, nxt = script("find", "kick", "top"), script("find", "kick", "next")

    expect("first find", page.run(top), "1,12")
    expect("next match", page.run(nxt), "2,12")
    for k in range(3, 13):
        page.run(nxt)
    expect("last match", page.run("window.__selkorCurrent+1+','+window.__selkorMatches.length"), "12,12")
    expect("wraps after the last", page.run(nxt), "1,12")
    page.run(nxt)
    expect("from the top starts again", page.run(top), "1,12")
    expect("a next that is another query searches afresh", page.run(script("find", "bar", "next")), "1,1")
    expect("the style element is added once",
           page.run("String(document.querySelectorAll('#selkor-find-style').length)"), "1")
    expect("the highlight registry holds the matches", page.run(
        "String(CSS.highlights.get('selkor-match').size)+','+String(CSS.highlights.get('selkor-current').size)"), "0,1")

    expect("no match", page.run(script("find", "nothing-like-it", "top")), "0,0")
    expect("a word split by markup is not found", page.run(script("find", "snare", "top")), "0,0")
    expect("accents are not folded in the page", page.run(script("find", "cafe", "top")), "0,0")
    expect("the spaced form of a hyphenated query", page.run(script("find", "note-length", "top")), "1,1")
    expect("the joined form when the others are missing", page.run(script("find", "hi-hat", "top")), "1,1")
    expect("the current match is scrolled into view",
           page.run("(function(){var r=window.__selkorMatches[0].getBoundingClientRect();"
                    "return String(r.top>=0&&r.bottom<=window.innerHeight&&window.scrollY>0);})()"), "true")
    expect("clear answers true", page.run(script("clear")), "true")
    expect("clear empties the matches", page.run("window.__selkorMatches.length+','+window.__selkorQuery"), "0,null")
    page.close()


def fallback_checks():
    page = Page("find.html")
    before = page.run("document.body.innerHTML")
    expect("the registry is gone", page.run("delete CSS.highlights; String(!!CSS.highlights)"), "false")
    expect("fallback find", page.run(script("find", "kick", "top")), "1,12")
    expect("fallback marks", page.run(
        "(function(){var m=document.querySelectorAll('mark[data-selkor]');"
        "return m.length+','+m[0].className+','+m[1].className+','+m[0].getAttribute('data-selkor');})()"),
        "12,selkor-current,selkor-match,")
    expect("fallback next", page.run(script("find", "kick", "next")), "2,12")
    expect("fallback current class moves", page.run(
        "document.querySelectorAll('mark[data-selkor]')[1].className"), "selkor-current")
    expect("fallback clear", page.run(script("clear")), "true")
    expect("clear restores the text exactly", page.run("document.body.innerHTML") == before, True)
    expect("no mark is left", page.run("String(document.querySelectorAll('mark').length)"), "0")
    page.close()


def number(page, expression):
    answer = page.run(expression)
    try:
        return float(answer)
    except ValueError:
        failures.append(f"{expression}: not a number: {answer!r}")
        return float("nan")


def last(page):
    return page.run("String(window.__selkorLast)")


def place_checks():
    page = Page("place.html")
    expect("before the keeper", page.run(script("state")),
           "y=0 width=800 top=#null keeper=off place=#undefined last=undefined")
    page.run(script("keeper"))
    expect("the keeper marks at once", last(page), "marked")
    page.run(script("keeper"))
    expect("installed once per page", page.run(
        "String(window.__selkorPlaceKeeper)+','+window.__selkorLast"), "true,marked")

    page.run("window.__selkorLast = 'before the jump'")
    expect("jump to a heading", page.run(script("jump", "tempo")), "true")
    # The jump's own scroll event may run before the next read and mark the same place again.
    after_jump = page.run("window.__selkorLast+','+window.__selkorPlace")
    if after_jump not in ("jumped #tempo,tempo", "marked,tempo"):
        expect("the jump sets the place", after_jump, "jumped #tempo,tempo")
    expect("a jump to an id holding a quote", page.run(script("jump", 'a"b')), "true")
    expect("an unknown id goes to the top", page.run(script("jump", "nowhere")), "false")
    expect("at scroll 0", page.run("String(window.scrollY)"), "0")

    page.run(script("jump", "tempo"))
    pump_until(lambda: page.run("String(window.__selkorLast)") == "marked", 2.0)   # the jump's own scroll event
    page.run(script("mark"))
    expect("the heading at the top is the place", page.run("String(window.__selkorPlace)"), "tempo")
    page.resize(400, 600)
    restored = pump_until(lambda: last(page).startswith("restored") or last(page) == "reflow scroll ignored")
    expect("a resize restores the place", restored, True)
    pump_until(lambda: page.run("String(window.innerWidth)") == "400")
    state = page.run(script("state"))
    expect("the heading is back at the top", " top=#tempo " in state and "width=400" in state, True)
    expect("its top is at the top of the view",
           abs(number(page, "String(document.getElementById('tempo').getBoundingClientRect().top)")) <= 8, True)

    # Scrolls caused within 300 ms of a resize do not move the place.
    expect("reflow scroll ignored", page.run(
        "window.dispatchEvent(new Event('resize'));window.scrollBy(0,300);window.__selkorMark();"
        "window.__selkorLast+','+window.__selkorPlace"), "reflow scroll ignored,tempo")

    # Above the first heading there is no place: a resize has nothing to restore.
    time.sleep(0.35)
    page.run("window.scrollTo(0,0)")
    page.run(script("mark"))
    expect("no place above the first heading", page.run("String(window.__selkorPlace)"), "null")
    # The reflow's own scroll may overwrite the resize's text a moment later ("reflow scroll
    # ignored"): a listener registered after the keeper's reads it right after the resize.
    page.run("window.__oracleAfterResize=null;window.addEventListener('resize',function()"
             "{window.__oracleAfterResize=window.__selkorLast;})")
    page.resize(800, 600)
    pump_until(lambda: page.run("String(window.__oracleAfterResize)") != "null")
    expect("resize above the first heading", page.run("String(window.__oracleAfterResize)"), "resize, nothing to restore")
    expect("selection script", page.run(script("selection")), "")
    page.close()


find_checks()
fallback_checks()
place_checks()

for failure in failures:
    print("FAIL", failure)
print("manual page scripts:", "all checks passed" if not failures else f"{len(failures)} failed")
sys.exit(1 if failures else 0)
