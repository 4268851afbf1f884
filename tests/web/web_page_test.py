#!/usr/bin/python3
"""The browser edition in a real, headless Chromium, driven through chromedriver.

Each page the canvas shows is read back and compared, bit for bit, with the snapshot
frames of the desktop program for the same keys. Run with the site of
scripts/build-web.sh and the desktop build's programs:

  tests/web/web_page_test.py --site build-web/site --bin build/bin --samples samples

Exits with status 77 (skipped) when the site has not been built. --screenshot PATH
saves a picture of the page; --figures prints the measurements of the README.
"""

import argparse
import base64
import functools
import gzip
import http.server
import json
import os
import re
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.request

from selenium import webdriver
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.actions.pointer_input import PointerInput
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

SKIPPED = 77
ROW_BYTES = 80
FRAME_ROWS = 200
ODD_BANK = 8192
WAIT_SECONDS = 30
SPARSE_SIZE = 200 * 1024 * 1024
# The large document must cost the browser nothing near its size over a small one:
# reading it whole would add 200 MB at least. (The browser's own processes come and go
# by tens of megabytes.)
MEMORY_GROWTH_LIMIT = SPARSE_SIZE // 2
TEXT_WINDOW_BYTES = 2000
ENCODING_HEAD_BYTES = 64 * 1024
FIGURE_PAGES = 1000
FIGURE_REPEATS = 5
LARGE_TEXT_COPIES = 32
FIGURE_KEYS = 300
# The least a page costs to its first paint: with one script, and with a worker it waits for.
FLOOR_PAINT = ("document.getElementById('c').getContext('2d').fillRect(0, 0, 8, 8);"
               "window.hanread = {frames: 1, firstFrameAt: performance.now()};")
FLOOR_PAGES = {
    'floor-script.html': '<!DOCTYPE html><meta charset="utf-8"><canvas id="c"></canvas><script src="floor-script.js"></script>',
    'floor-script.js': FLOOR_PAINT,
    'floor-worker.html': '<!DOCTYPE html><meta charset="utf-8"><canvas id="c"></canvas><script src="floor-page.js"></script>',
    'floor-page.js': "window.hanread = {frames: 0}; new Worker('floor-worker.js').onmessage = () => { %s };" % FLOOR_PAINT,
    'floor-worker.js': 'postMessage(0);',
}
FIGURE_LARGE_SIZE = 1 << 30
LONG_COPIES = 20
# The viewports of a phone, a small and two common screens, with the size the page must
# take in each: whole steps of 640 x 400 where one fits, else the width there is.
VIEWPORTS = [(390, 844, None), (800, 600, (640, 400)), (1366, 768, (640, 400)), (1920, 1080, (1280, 800))]
NARROW_WIDTH = 720
NEXT_VISIT_SECONDS = 5
NEW_VERSION_WAIT_SECONDS = 90
SETTLE_SECONDS = 0.5
SLOW_HEAD_SECONDS = 1
DRAWN_FIRST_PAGE_VISITS = 3
QUOTA_MB = 1
QUOTA_DOCUMENT_BYTES = 400 * 1000
FAR_MATCH_AT = 3 * 1000 * 1000
LONG_SEARCH_SIZE = 1 << 30
PNG_SIGNATURE = b'\x89PNG\r\n\x1a\n'
# The width and height of a PNG, in its first chunk (IHDR).
PNG_SIZE_START = 16
PNG_SIZE_END = 24
ROUNDING_SLACK = 2

options = None  # the command line

# Key-script tokens as the keys a person presses in the page.
BROWSER_KEYS = {'down': Keys.ARROW_DOWN, 'space': Keys.SPACE, 'enter': Keys.ENTER, 'up': Keys.ARROW_UP,
                'home': Keys.HOME, 'pgdn': Keys.PAGE_DOWN, 'pgup': Keys.PAGE_UP, 'end': Keys.END,
                'esc': Keys.ESCAPE, 'q': 'q'}

# The canvas as CGA video memory, packed in the page: lit where the colour is the ink,
# null when a pixel is neither colour or the two canvas rows of a CGA row differ.
READ_CANVAS = """
const canvas = document.getElementById('screen');
const pixels = canvas.getContext('2d').getImageData(0, 0, 640, 400).data;
const [ink, paper] = document.getElementById('palette').value.split(',')
    .map((hex) => [0, 2, 4].map((i) => parseInt(hex.substr(i, 2), 16)));
const frame = new Uint8Array(16384);
for (let y = 0; y < 200; ++y) {
  for (let x = 0; x < 640; ++x) {
    const at = (line) => ((line * 640 + x) * 4);
    const a = at(2 * y), b = at(2 * y + 1);
    for (let c = 0; c < 4; ++c) if (pixels[a + c] !== pixels[b + c]) return null;
    const rgb = [pixels[a], pixels[a + 1], pixels[a + 2]];
    const lit = rgb.every((v, i) => v === ink[i]);
    if (!lit && !rgb.every((v, i) => v === paper[i])) return null;
    if (lit) frame[(y % 2) * 8192 + (y >> 1) * 80 + (x >> 3)] |= 0x80 >> (x & 7);
  }
}
let text = '';
for (const byte of frame) text += String.fromCharCode(byte);
return btoa(text);
"""


def visible_bytes(frame):
    """The bytes of the 200 rows on screen, without the unshown ends of the two banks."""
    rows = []
    for y in range(FRAME_ROWS):
        start = (y % 2) * ODD_BANK + (y // 2) * ROW_BYTES
        rows.append(frame[start:start + ROW_BYTES])
    return b''.join(rows)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class RangeHandler(QuietHandler):
    """The same, answering a request for one range of bytes as most servers do."""

    def send_head(self):
        asked = re.fullmatch(r'bytes=(\d+)-(\d*)', self.headers.get('Range', ''))
        path = self.translate_path(self.path)
        if asked is None or not os.path.isfile(path):
            return super().send_head()
        size = os.path.getsize(path)
        start = int(asked.group(1))
        end = min(int(asked.group(2)) if asked.group(2) else size - 1, size - 1)
        if start > end:
            self.send_error(416)
            return None
        body = open(path, 'rb')
        body.seek(start)
        self.send_response(206)
        self.send_header('Content-Type', self.guess_type(path))
        self.send_header('Content-Range', 'bytes %d-%d/%d' % (start, end, size))
        self.send_header('Content-Length', str(end - start + 1))
        self.end_headers()
        self.range_left = end - start + 1
        return body

    def copyfile(self, source, destination):
        left = getattr(self, 'range_left', None)
        if left is None:
            return super().copyfile(source, destination)
        while left > 0:
            chunk = source.read(min(left, 1 << 16))
            if not chunk:
                break
            destination.write(chunk)
            left -= len(chunk)
        return None


class SlowHeadHandler(RangeHandler):
    """The same, sending a document's head (its first range) late: the page has loaded
    well before."""

    def send_head(self):
        if self.headers.get('Range', '').startswith('bytes=0-'):
            time.sleep(SLOW_HEAD_SECONDS)
        return super().send_head()


class SizelessRangeHandler(RangeHandler):
    """The same, answering a range without saying the size of the whole."""

    def send_header(self, keyword, value):
        if keyword != 'Content-Range':
            super().send_header(keyword, value)


class SlowWorkerHandler(RangeHandler):
    """The same, sending the worker's script late, so that the page's own first page
    comes before the worker's whatever the machine's load."""

    def send_head(self):
        if self.path.startswith('/hanread-worker.js'):
            time.sleep(SLOW_HEAD_SECONDS)
        return super().send_head()


class StaticServer:
    """python3 -m http.server's handler (or one that answers ranges) on 127.0.0.1, on a
    free port, in a thread."""

    def __init__(self, directory, handler_class=QuietHandler):
        handler = functools.partial(handler_class, directory=directory)
        self.server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
        self.url = 'http://127.0.0.1:%d/' % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def start_browser(profile, downloads):
    chrome = webdriver.ChromeOptions()
    chrome.add_experimental_option('prefs', {'download.default_directory': downloads,
                                             'download.prompt_for_download': False})
    chrome.binary_location = '/usr/bin/chromium'
    for flag in ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                 '--disable-background-networking', '--disable-component-update', '--disable-sync',
                 '--disable-dev-shm-usage', '--window-size=1400,1000', '--user-data-dir=' + profile]:
        chrome.add_argument(flag)
    if os.geteuid() == 0:
        chrome.add_argument('--no-sandbox')
    service = Service(executable_path='/usr/bin/chromedriver')
    return webdriver.Chrome(options=chrome, service=service)


def run_native(program, document, keys, work, snapshots=True, settings=None):
    """Runs the desktop program on a key script from a copy with a fresh bookmark file and
    state directory (its places) of its own, with the HANREAD_* settings given. Returns its
    snapshot frames (when asked for), its standard output and the directory of the copy,
    where its bookmark file is."""
    home = tempfile.mkdtemp(dir=work)
    for name in [program] + [font for font in os.listdir(options.bin) if font.endswith('.fnt')]:
        shutil.copy2(os.path.join(options.bin, name), home)
    environment = dict(os.environ, HANREAD_VIDEO='none', HANREAD_KEYS=' '.join(keys),
                       XDG_STATE_HOME=os.path.join(home, 'state'), **(settings or {}))
    shots = os.path.join(home, 'shots')
    if snapshots:
        os.mkdir(shots)
        environment['HANREAD_SNAPSHOTS'] = shots
    run = subprocess.run([os.path.join(home, program), os.path.basename(document)], env=environment,
                         cwd=os.path.dirname(document), capture_output=True, text=True, check=True)
    frames = []
    for name in sorted(os.listdir(shots)) if snapshots else []:
        if name.endswith('.cga'):
            with open(os.path.join(shots, name), 'rb') as frame:
                frames.append(visible_bytes(frame.read()))
    return frames, run.stdout, home


def native_frames(program, document, keys, work, settings=None):
    frames, report, _ = run_native(program, document, keys, work, settings=settings)
    return frames, report


def distinct_in_order(frames):
    """Frames as the page paints them: a frame equal to the one before is not new."""
    shown = []
    for frame in frames:
        if not shown or shown[-1] != frame:
            shown.append(frame)
    return shown


class WebPageTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix='hanread-web-')
        cls.served = os.path.join(cls.work, 'served')
        os.mkdir(cls.served)
        for name in os.listdir(options.site):
            os.symlink(os.path.abspath(os.path.join(options.site, name)), os.path.join(cls.served, name))
        cls.sample = os.path.join(cls.served, 'sample.txt')
        shutil.copy2(os.path.join(options.samples, 'sample.txt'), cls.sample)
        cls.long = os.path.join(cls.served, 'long.txt')
        with open(cls.sample, 'rb') as sample, open(cls.long, 'wb') as out:
            out.write(sample.read() * LONG_COPIES)
        cls.server = StaticServer(cls.served)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        self.browser = None
        self.start_fresh_browser()

    def tearDown(self):
        self.browser.quit()

    def start_fresh_browser(self):
        """A browser with an empty profile: no bookmark file stored yet."""
        if self.browser is not None:
            self.browser.quit()
        self.profile = tempfile.mkdtemp(dir=self.work)
        self.restart_browser()

    def restart_browser(self):
        """A browser again on the profile of the last one, which has ended."""
        self.downloads = tempfile.mkdtemp(dir=self.work)
        self.browser = start_browser(self.profile, self.downloads)
        self.browser.set_script_timeout(WAIT_SECONDS)

    def kill_browser(self):
        """Every process of the browser killed at once, as a crash or the OOM killer would:
        nothing of it gets to finish what it was doing."""
        processes = descendants(self.browser.service.process.pid)
        for pid, _ in processes:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        for pid, _ in processes:
            while process_alive(pid):
                time.sleep(0.05)
        self.browser.service.stop()

    # -- the page ----------------------------------------------------------------

    def load(self, query=''):
        self.browser.get(self.server.url + 'index.html' + query)

    def state(self, field):
        return self.browser.execute_script('return window.hanread.' + field)

    def wait_for(self, condition, what):
        WebDriverWait(self.browser, WAIT_SECONDS).until(lambda _: condition(), what)

    def wait_for_frames(self, count):
        self.wait_for(lambda: self.state('frames') >= count, 'frame %d' % count)
        self.assertEqual(self.state('frames'), count, 'one frame for each page change')

    def choose(self, select, value):
        self.browser.execute_script(
            'const s = document.getElementById(arguments[0]); s.value = arguments[1];'
            's.dispatchEvent(new Event("change"));', select, value)

    def open_file(self, path, program='hanread'):
        self.choose('program', program)
        self.browser.find_element(By.ID, 'document').send_keys(path)
        self.wait_for_frames(1)

    def canvas_frame(self):
        packed = self.browser.execute_script(READ_CANVAS)
        self.assertIsNotNone(packed, 'the canvas holds two colours, each CGA row drawn twice')
        return visible_bytes(base64.b64decode(packed))

    def press(self, key):
        ActionChains(self.browser).send_keys(key).perform()

    def open_menu(self, section):
        """Opens a section of the page's menu, as a person would, first the menu itself
        where a narrow screen folds it away."""
        button = self.browser.find_element(By.ID, 'menu-button')
        if button.is_displayed() and button.get_attribute('aria-expanded') != 'true':
            button.click()
        details = self.browser.find_element(By.ID, section)
        if details.get_attribute('open') is None:
            details.find_element(By.TAG_NAME, 'summary').click()

    def assert_shows(self, frame, what):
        self.assertTrue(self.canvas_frame() == frame, 'the canvas differs from the desktop frame: ' + what)

    # -- the tests ---------------------------------------------------------------

    def test_pages_match_the_desktop_program_frame_for_frame(self):
        keys = ['down', 'space', 'enter', 'up', 'home', 'down', 'down', 'up', 'down', 'down']
        pager_keys = ['pgdn', 'end', 'pgup', 'home', 'pgdn']
        glyphs = {'HANREAD_SYMBOLS': 'drawn', 'HANREAD_HANJA': 'glyph'}
        # The sample as UTF-8: the browser's C library only decodes EUC-KR, and the page
        # must still show what the desktop shows.
        utf8 = os.path.join(self.work, 'sample-utf8.txt')
        with open(self.sample, 'rb') as euc_kr, open(utf8, 'wb') as out:
            out.write(euc_kr.read().decode('euc-kr').encode('utf-8'))
        cases = [('hanread', keys, {}, 'esc', self.sample), ('hanread-native', keys, {}, 'esc', self.sample),
                 ('hanread', keys, glyphs, 'esc', self.sample),
                 ('hanread-native', pager_keys, {'HANREAD_KEYMAP': 'extended'}, 'q', self.sample),
                 ('hanread', keys, {}, 'esc', utf8), ('hanread-native', keys, {'HANREAD_ENCODING': 'euc-kr'}, 'esc', utf8)]
        for program, script, settings, quit_key, document in cases:
            with self.subTest(program=program, settings=settings, document=os.path.basename(document)):
                frames, report = native_frames(program, document, script + [quit_key], self.work, settings)
                self.start_fresh_browser()
                self.load()
                for variable, value in settings.items():
                    self.choose(variable, value)
                self.open_file(document, program)
                self.assert_shows(frames[0], 'the first page')
                for number, key in enumerate(script, start=1):
                    expected = distinct_in_order(frames[:number + 1])
                    self.press(BROWSER_KEYS[key])
                    self.wait_for_frames(len(expected))
                    self.assert_shows(expected[-1], 'after %s' % ' '.join(script[:number]))
                self.assertIn('%', self.browser.find_element(By.ID, 'status').text)
                self.assertIn(os.path.basename(document).upper(), self.browser.find_element(By.ID, 'status').text)
                self.press(BROWSER_KEYS[quit_key])
                self.wait_for(lambda: self.state('ended'), 'the exit report')
                shown = self.browser.find_element(By.ID, 'report').text
                position = [line for line in report.splitlines() if line.startswith('File Position:')]
                self.assertEqual(len(position), 1)
                self.assertIn(position[0], shown)
                self.assertTrue(self.browser.find_element(By.ID, 'another').is_displayed())
                fetched = self.browser.execute_script(
                    'return performance.getEntriesByType("resource").map((entry) => entry.name)')
                self.assertTrue(fetched and all(url.startswith(self.server.url) for url in fetched), fetched)

    def test_the_whole_page_is_painted_again_in_new_colours_and_after_the_canvas_was_cleared(self):
        # Only the rows that differ from the frame shown are painted: a change of colours
        # and a canvas cleared by a resize must still give the whole page.
        frames, _ = native_frames('hanread', self.long, ['down', 'down'], self.work)
        self.load()
        self.open_file(self.long)
        self.press(Keys.ARROW_DOWN)
        self.wait_for_frames(2)
        self.choose('palette', '1f2a1c,b8c4a0')
        self.assert_shows(frames[1], 'the second page in the new colours')
        self.browser.execute_script('const c = document.getElementById("screen"); c.width = 1; fitCanvas();')
        self.assert_shows(frames[1], 'the second page after the canvas was cleared')
        self.press(Keys.ARROW_DOWN)
        self.wait_for_frames(3)
        self.assert_shows(frames[2], 'the third page, its rows painted over the second')

    def test_reopens_at_the_bookmark_after_esc_and_after_the_tab_was_hidden(self):
        keys = ['down', 'down', 'down']
        frames, _ = native_frames('hanread', self.sample, keys, self.work)
        self.load()
        self.open_file(self.sample)
        for key in keys:
            self.press(Keys.ARROW_DOWN)
        self.wait_for_frames(len(distinct_in_order(frames)))
        self.press(Keys.ESCAPE)
        self.wait_for(lambda: self.state('ended'), 'the exit report')
        self.load()
        self.open_file(self.sample)
        self.assert_shows(frames[-1], 'reopened after Esc at the last page shown')

        # No Esc this time: the page goes out of sight behind another tab, and the program
        # saves while it waits for a key. It pages on unharmed after that.
        self.press(Keys.HOME)
        self.wait_for_frames(2)
        self.press(Keys.ARROW_DOWN)
        self.wait_for_frames(3)
        reader = self.browser.current_window_handle
        self.browser.switch_to.new_window('tab')
        self.browser.switch_to.window(reader)
        self.wait_for(lambda: self.state('saves') >= 1, 'the save when the tab was hidden')
        self.press(Keys.ARROW_DOWN)
        self.wait_for_frames(4)
        self.assert_shows(frames[2], 'the page after the save')
        self.press(Keys.ARROW_UP)
        self.wait_for_frames(5)
        self.assert_shows(frames[1], 'back at the page of the save')
        self.browser.refresh()
        self.open_file(self.sample)
        self.assert_shows(frames[1], 'reopened at the page shown when the tab was hidden')

    def test_bookmark_file_moves_between_the_desktop_and_the_browser(self):
        keys = ['down', 'down']
        frames, _, home = run_native('hanread', self.sample, keys, self.work)
        with open(os.path.join(home, 'bookmark.hrb'), 'rb') as desktop:
            desktop_bookmarks = desktop.read()
        self.load()
        self.open_file(self.sample)
        for _ in keys:
            self.press(Keys.ARROW_DOWN)
        self.wait_for_frames(3)
        self.press(Keys.ESCAPE)
        self.wait_for(lambda: self.state('ended'), 'the exit report')
        self.open_menu('storage-menu')
        self.browser.find_element(By.ID, 'download-bookmarks').click()
        downloaded = os.path.join(self.downloads, 'bookmark.hrb')
        self.wait_for(lambda: os.path.exists(downloaded) and os.path.getsize(downloaded) > 0, 'the download')
        with open(downloaded, 'rb') as browser_bookmarks:
            self.assertEqual(browser_bookmarks.read(), desktop_bookmarks)

        # The other way: the desktop's file, uploaded into a browser that has none.
        self.start_fresh_browser()
        self.load()
        self.open_menu('storage-menu')
        self.browser.find_element(By.ID, 'upload-bookmarks').send_keys(os.path.join(home, 'bookmark.hrb'))
        self.wait_for(lambda: 'replaced' in self.browser.find_element(By.ID, 'store-message').text, 'the upload')
        self.open_file(self.sample)
        self.assert_shows(frames[-1], 'opened at the page of the uploaded bookmark')

    def test_a_document_opens_dropped_named_in_the_url_or_chosen_whatever_its_name(self):
        frames, _ = native_frames('hanread', self.sample, [], self.work)
        self.load('?url=sample.txt')
        self.wait_for_frames(1)
        self.assert_shows(frames[0], 'the first page of ?url=sample.txt')

        self.start_fresh_browser()
        self.load()
        self.browser.execute_async_script("""
            const done = arguments[arguments.length - 1];
            const bytes = await (await fetch('sample.txt')).blob();
            const dropped = new DataTransfer();
            dropped.items.add(new File([bytes], 'sample.txt'));
            document.dispatchEvent(new DragEvent('drop', {dataTransfer: dropped, bubbles: true, cancelable: true}));
            done();""")
        self.wait_for_frames(1)
        self.assert_shows(frames[0], 'the first page of a dropped file')

        self.start_fresh_browser()
        odd = os.path.join(self.work, 'back\\slash.txt')
        shutil.copy2(self.sample, odd)
        self.load()
        self.open_file(odd)
        self.assert_shows(frames[0], 'the first page of a file with a backslash in its name')

    def test_another_program_chosen_as_the_first_loads_or_quits_opens(self):
        frames, _ = native_frames('hanread-native', self.sample, [], self.work)
        # The first program is still loading, or has just quit on Esc and is storing its
        # bookmark file: either way the program chosen then must open the document.
        moments = [('while the first loads', ''),
                   ('as the first quits', 'document.dispatchEvent(new KeyboardEvent("keydown", {key: "Escape"}));')]
        for moment, before_choice in moments:
            with self.subTest(moment=moment):
                self.start_fresh_browser()
                self.load()
                self.choose('program', 'hanread')
                self.browser.find_element(By.ID, 'document').send_keys(self.sample)
                if before_choice:
                    self.wait_for_frames(1)
                self.browser.execute_script(
                    before_choice + 'const s = document.getElementById("program"); s.value = "hanread-native";'
                    's.dispatchEvent(new Event("change"));')
                # The first page of the two programs differs.
                self.wait_for(lambda: self.canvas_frame() == frames[0], 'hanread-native\'s first page ' + moment)
                self.assertFalse(self.state('ended'))
                self.assertEqual(self.state('frames'), 1, 'one frame of the program chosen')

    def test_a_url_of_another_host_is_not_fetched(self):
        elsewhere = self.server.url.replace('127.0.0.1', 'localhost') + 'sample.txt'
        self.load('?url=' + elsewhere)
        self.assert_refused('not served beside')
        fetched = self.browser.execute_script('return performance.getEntriesByType("resource").map((e) => e.name)')
        self.assertNotIn(elsewhere, fetched)

    def test_a_range_answered_without_the_size_of_the_whole_is_not_taken_for_the_document(self):
        server = StaticServer(self.served, SizelessRangeHandler)
        try:
            self.browser.get(server.url + 'index.html?url=' + os.path.basename(self.sample))
            self.assert_refused('without the size of the whole')
        finally:
            server.stop()

    def assert_refused(self, why):
        self.wait_for(lambda: why in self.browser.find_element(By.ID, 'store-message').text, 'the refusal')
        self.assertEqual(self.state('frames'), 0)
        # The page that chooses a document, hidden while the address's opened, is back.
        self.assertTrue(self.browser.find_element(By.ID, 'drop-hint').is_displayed())

    def test_taps_buttons_and_swipes_turn_pages(self):
        frames, _ = native_frames('hanread', self.sample, ['down'], self.work)
        first, second = frames[0], frames[1]
        self.load()
        self.open_file(self.sample)
        # Keys that change nothing paint nothing: Up on the first page, a letter.
        self.press(Keys.ARROW_UP)
        self.press('x')
        canvas = self.browser.find_element(By.ID, 'screen')
        width = canvas.size['width']
        steps = [
            ('a tap on the right half', lambda: ActionChains(self.browser).move_to_element_with_offset(
                canvas, width // 4, 0).click().perform(), second),
            ('a tap on the left half', lambda: ActionChains(self.browser).move_to_element_with_offset(
                canvas, -width // 4, 0).click().perform(), first),
            ('a swipe to the left', lambda: self.swipe(canvas, -width // 3), second),
            ('a swipe to the right', lambda: self.swipe(canvas, width // 3), first),
            ('the forward button', lambda: self.browser.find_element(By.ID, 'forward').click(), second),
            ('the back button', lambda: self.browser.find_element(By.ID, 'back').click(), first),
            ('the forward button again', lambda: self.browser.find_element(By.ID, 'forward').click(), second),
            ('the first-page button', lambda: self.browser.find_element(By.ID, 'first').click(), first),
        ]
        for number, (what, action, expected) in enumerate(steps, start=2):
            action()
            self.wait_for_frames(number)
            self.assert_shows(expected, what)

    def swipe(self, element, distance):
        finger = PointerInput('touch', 'finger')
        actions = ActionBuilder(self.browser, mouse=finger)
        actions.pointer_action.move_to(element, -distance // 2, 0).pointer_down()
        actions.pointer_action.move_to(element, distance // 2, 0).pointer_up()
        actions.perform()

    def test_a_200_mb_document_opens_at_once_with_flat_memory(self):
        large = os.path.join(self.work, 'large.txt')
        # Text for the pages read, then a hole of NUL bytes, which page as blank cells.
        with open(self.sample, 'rb') as sample, open(large, 'wb') as out:
            out.write(sample.read() * LARGE_TEXT_COPIES)
            out.truncate(SPARSE_SIZE)
        # The same run on the small sample first: what the page and its worker take.
        self.load()
        self.open_file(self.sample)
        self.press(Keys.ARROW_DOWN)
        self.wait_for_frames(2)
        small = self.browser_memory()
        self.load()
        started = time.monotonic()
        self.open_file(large)
        opened = time.monotonic() - started
        for number in range(2, 12):
            self.press(Keys.ARROW_DOWN)
            self.wait_for_frames(number)
        growth = self.browser_memory() - small
        self.assertLess(growth, MEMORY_GROWTH_LIMIT, 'memory grew by %d bytes' % growth)
        # One window a page, and once the head in which the encoding is found out.
        self.assertLessEqual(self.state('bytesRead'), 11 * TEXT_WINDOW_BYTES + ENCODING_HEAD_BYTES)
        self.assertIn('0%', self.browser.find_element(By.ID, 'status').text)
        print('\n200 MB document: first page %.2f s after choosing it; the browser\'s memory %+.1f MiB'
              ' against the 2 KB sample; %d bytes of it read' % (opened, growth / 2 ** 20, self.state('bytesRead')),
              file=sys.stderr)

    # -- places, recent documents, the page's shape, keys, offline, text ---------------

    def wait_for_stored(self):
        """Every page shown so far is in the browser's storage."""
        self.wait_for(lambda: self.state('storedFrames') == self.state('painted'), 'the place stored')

    def page_on(self, keys):
        """Opens the long document and pages on with keys; returns the desktop's frame of
        the page reached."""
        frames, _ = native_frames('hanread', self.long, keys, self.work)
        self.open_file(self.long)
        for number, key in enumerate(keys, start=2):
            self.press(BROWSER_KEYS[key])
            self.wait_for_frames(number)
        self.assert_shows(frames[-1], 'the page reached')
        self.wait_for_stored()
        return frames[-1]

    def test_the_place_survives_a_reload_navigation_closing_and_a_killed_browser(self):
        def navigate_away():
            self.browser.get(self.server.url + 'xfonts-base.copyright')
            self.browser.back()

        def close_and_reopen():
            self.browser.quit()
            self.restart_browser()
            self.load()

        def kill_and_restart():
            self.kill_browser()
            self.restart_browser()
            self.load()

        ways = [('a reload', self.browser_refresh), ('navigating away and back', navigate_away),
                ('closing the browser', close_and_reopen), ('killing the browser', kill_and_restart)]
        for number, (way, interrupt) in enumerate(ways, start=1):
            with self.subTest(way=way):
                self.start_fresh_browser()
                self.load()
                page = self.page_on(['down'] * (number + 2))
                interrupt()
                self.open_file(self.long)
                self.assert_shows(page, 'reopened after ' + way)

    def test_pages_shown_while_the_store_writes_end_stored_at_the_last_through_a_killed_browser(self):
        # Keys given at once bring their pages while the first page's write is in flight:
        # the last of them is stored once it ends, and a killed browser reopens there.
        keys = ['down'] * 6
        frames, _ = native_frames('hanread', self.long, keys, self.work)
        self.load()
        self.open_file(self.long)
        self.browser.execute_script(
            'for (let i = 0; i < arguments[0]; ++i) document.dispatchEvent(new KeyboardEvent("keydown", {key: "ArrowDown"}));',
            len(keys))
        self.wait_for_frames(len(keys) + 1)
        self.wait_for_stored()
        self.kill_browser()
        self.restart_browser()
        self.load()
        self.open_file(self.long)
        self.assert_shows(frames[-1], 'reopened after the browser was killed')

    def test_same_named_documents_keep_their_own_places_across_reloads_and_the_recent_list(self):
        # Two files of one name, in two folders, of two sizes: the bookmark file knows
        # a document by its name alone and sends the first back to its first page once
        # the second was read; the place kept for each file does not.
        documents = []
        for folder, copies in [('one', LONG_COPIES), ('two', LONG_COPIES + 1)]:
            os.makedirs(os.path.join(self.work, folder), exist_ok=True)
            path = os.path.join(self.work, folder, 'story.txt')
            with open(self.sample, 'rb') as sample, open(path, 'wb') as out:
                out.write(sample.read() * copies)
            documents.append(path)
        pages = []
        self.load()
        for path, keys in zip(documents, [['down'] * 4, ['down'] * 2]):
            frames, _ = native_frames('hanread', path, keys, self.work)
            self.load()
            self.open_file(path)
            for number, key in enumerate(keys, start=2):
                self.press(BROWSER_KEYS[key])
                self.wait_for_frames(number)
            self.wait_for_stored()
            pages.append(frames[-1])
        self.assertNotEqual(pages[0], pages[1])
        self.browser_refresh()
        self.open_file(documents[0])
        self.assert_shows(pages[0], 'the first file chosen again after a reload')
        self.wait_for_stored()

        self.browser.quit()
        self.restart_browser()
        self.load()
        self.wait_for(lambda: self.recent_names() == ['story.txt', 'story.txt'], 'both files listed')
        for number in range(2):
            with self.subTest(document=number):
                self.load()
                sizes = self.browser.execute_async_script("""
                    const done = arguments[arguments.length - 1];
                    hanreadStore.openRecent().then(hanreadStore.recentDocuments)
                        .then((entries) => done(entries.map((entry) => entry.size)));""")
                self.wait_for(lambda: len(self.recent_names()) == 2, 'the recent list')
                listed = sizes.index(os.path.getsize(documents[number]))
                self.browser.find_elements(By.CSS_SELECTOR, '#recent button')[listed].click()
                self.wait_for_frames(1)
                self.assert_shows(pages[number], 'reopened from the recent list')

    def kept_page(self):
        """The page kept from the visit before, as painted before the program's first frame
        (None where none was)."""
        packed = self.browser.execute_script(
            'const kept = window.hanread.keptPage; return kept && btoa(String.fromCharCode(...kept));')
        return None if packed is None else visible_bytes(base64.b64decode(packed))

    def test_the_page_kept_from_the_visit_before_is_the_one_the_program_shows_first(self):
        extended = {'HANREAD_KEYMAP': 'extended'}
        search = ['/', '견', '본', 'enter']
        # Pages reached by turning them are kept; none after a search, whose marks stay on
        # the pages after it.
        cases = [('pages turned', ['pgdn', 'pgdn', 'pgdn', 'up'], True),
                 ('a search', ['pgdn'] + search, False)]
        for what, keys, kept in cases:
            with self.subTest(case=what):
                frames, _ = native_frames('hanread', self.long, keys, self.work, extended)
                self.start_fresh_browser()
                self.load()
                self.choose('HANREAD_KEYMAP', 'extended')
                self.open_file(self.long)
                for key in keys:
                    self.press(BROWSER_KEYS.get(key, key))
                self.wait_for(lambda: self.canvas_frame() == frames[-1], 'the desktop\'s page after ' + what)
                self.wait_for_stored()
                self.browser.refresh()
                self.choose('HANREAD_KEYMAP', 'extended')
                self.open_file(self.long)
                shown = self.canvas_frame()
                self.assertTrue(self.kept_page() == (shown if kept else None),
                                'the kept page painted first is the program\'s first frame, or none was')
                if kept:
                    self.assertTrue(shown == frames[-1], 'the desktop\'s page reached')

    def test_a_first_page_drawn_by_the_page_itself_is_the_programs(self):
        # With nothing kept, the page draws a document's first page from its head on its own
        # thread while the worker starts: it is the program's page. The worker's script comes
        # late, so the page's own comes first on a loaded machine too.
        server = StaticServer(self.served, SlowWorkerHandler)
        frames, _ = native_frames('hanread', self.long, [], self.work)
        try:
            for _ in range(DRAWN_FIRST_PAGE_VISITS):
                self.start_fresh_browser()
                self.browser.get(server.url + 'index.html?url=long.txt')
                self.wait_for_frames(1)
                self.assertTrue(self.kept_page() == frames[0], 'the page drew the program\'s first page before the worker')
                self.assert_shows(frames[0], 'the first page')
        finally:
            server.stop()

    def test_a_urls_kept_page_comes_at_once_keys_on_it_wait_and_a_changed_document_takes_it_back(self):
        server = StaticServer(self.served, SlowHeadHandler)
        document = os.path.join(self.served, 'kept.txt')
        shutil.copy2(self.long, document)
        url = server.url + 'index.html?url=kept.txt'
        try:
            frames, _ = native_frames('hanread', document, ['down'] * 4, self.work)
            self.browser.get(url)
            self.wait_for_frames(1)
            for number in [2, 3]:
                self.press(Keys.ARROW_DOWN)
                self.wait_for_frames(number)
            self.wait_for_stored()
            self.browser.get(url)
            # Two keys the moment the page has loaded, with the document's head on its way:
            # the kept page is shown, the program has not started.
            shown = self.browser.execute_script("""
                const shown = window.hanread.keptPage !== null && window.hanread.programFrameAt === null;
                for (let i = 0; i < 2; ++i) document.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowDown'}));
                return shown;""")
            self.assertTrue(shown, 'the kept page shown before the program started')
            self.wait_for_frames(3)
            self.assertTrue(self.kept_page() == frames[2], 'the kept page is the page left')
            self.assert_shows(frames[4], 'two pages on from the kept page')
            self.assertLess(self.state('firstFrameAt'), self.state('programFrameAt'))

            # The same address, a line more at the document's start: the page kept goes as
            # the size is known, and what is shown before the program's frame is that frame.
            self.wait_for_stored()
            with open(document, 'rb') as text:
                grown = b'A line more.\n' + text.read()
            with open(document, 'wb') as out:
                out.write(grown)
            self.browser.get(url)
            self.wait_for_frames(1)
            self.assertTrue(self.kept_page() in [None, self.canvas_frame()], 'the kept page of the document before taken back')
        finally:
            server.stop()
            os.remove(document)

    def browser_refresh(self):
        self.browser.refresh()

    def recent_names(self):
        return [button.text.split(' — ')[0] for button in self.browser.find_elements(By.CSS_SELECTOR, '#recent button')]

    def test_recent_documents_reopen_after_a_restart_within_their_quota(self):
        self.load()
        page = self.page_on(['down', 'down', 'down'])
        share = self.browser.find_element(By.ID, 'status').text.rsplit(' ', 1)[1]
        self.wait_for(lambda: self.browser.execute_async_script("""
            const done = arguments[arguments.length - 1];
            hanreadStore.openRecent().then(hanreadStore.recentDocuments)
                .then((entries) => done(entries.length === 1 && entries[0].kept === true));"""), 'the document kept')
        self.browser.quit()
        self.restart_browser()
        self.load()
        self.wait_for(lambda: self.recent_names() == ['long.txt'], 'the recent list after a restart')
        entry = self.browser.find_element(By.CSS_SELECTOR, '#recent button')
        self.assertIn(share + ' read', entry.text)
        self.assertIn('just now', entry.text)
        entry.click()
        self.wait_for_frames(1)
        self.assert_shows(page, 'reopened from the recent list')

        # Three documents of 400 kB in a room of 1 MB: the one read longest ago leaves.
        self.load()
        self.open_menu('storage-menu')
        quota = self.browser.find_element(By.ID, 'quota')
        quota.clear()
        quota.send_keys(str(QUOTA_MB), Keys.TAB)
        names = ['first.txt', 'second.txt', 'third.txt']
        for name in names:
            path = os.path.join(self.work, name)
            with open(self.sample, 'rb') as sample, open(path, 'wb') as out:
                out.write((sample.read() * (QUOTA_DOCUMENT_BYTES // 1976 + 1))[:QUOTA_DOCUMENT_BYTES])
            self.load()
            self.open_file(path)
            self.wait_for_stored()
            time.sleep(0.2)
        self.load()
        self.wait_for(lambda: self.recent_names() == ['third.txt', 'second.txt'], 'the oldest documents dropped')

        # A document whose kept bytes are gone says so and leaves the list.
        self.browser.execute_async_script("""
            const done = arguments[arguments.length - 1];
            const root = await navigator.storage.getDirectory();
            const kept = await root.getDirectoryHandle('documents');
            for await (const name of kept.keys()) if (name.includes('second')) await kept.removeEntry(name);
            done();""")
        self.browser.find_elements(By.CSS_SELECTOR, '#recent button')[1].click()
        self.wait_for(lambda: 'second.txt is gone' in self.browser.find_element(By.ID, 'store-message').text,
                      'the gone document named')
        self.wait_for(lambda: self.recent_names() == ['third.txt'], 'the gone document dropped')

    # Headless Chromium shows no file picker: the page's picker is given a handle of a file
    # in the origin's private file system, a FileSystemFileHandle as the picker's are.
    PICK_THROUGH_A_HANDLE = """
        const done = arguments[arguments.length - 1];
        const bytes = await (await fetch(arguments[0])).blob();
        const root = await navigator.storage.getDirectory();
        const folder = await root.getDirectoryHandle('picked', {create: true});
        const handle = await folder.getFileHandle(arguments[0], {create: true});
        const writable = await handle.createWritable();
        await writable.write(bytes);
        await writable.close();
        window.showOpenFilePicker = async () => [handle];
        done();"""

    # Asking for leave to read a handle again, as after a restart, and the answer given.
    ASK_FOR_LEAVE = """
        window.leaveAsked = 0;
        FileSystemHandle.prototype.queryPermission = async () => 'prompt';
        FileSystemHandle.prototype.requestPermission = async () => {
          window.leaveAsked += 1;
          return arguments[0];
        };"""

    def recent_entries(self):
        return self.browser.execute_async_script("""
            const done = arguments[arguments.length - 1];
            const entries = await hanreadStore.recentDocuments(await hanreadStore.openRecent());
            const root = await navigator.storage.getDirectory();
            const kept = [];
            for await (const name of (await root.getDirectoryHandle('documents', {create: true})).keys()) kept.push(name);
            done(entries.map((entry) => [entry.name, entry.handle instanceof FileSystemFileHandle, entry.kept === true,
                                         kept.includes(encodeURIComponent(entry.key))]));""")

    def click_open(self):
        """A click on Open as a person's: the driver's own click refuses a file input."""
        ActionChains(self.browser).click(self.browser.find_element(By.ID, 'document')).perform()

    def test_a_document_chosen_through_a_file_handle_reopens_through_it_until_it_is_gone(self):
        # Larger than the room for recent documents: kept as a handle, it needs none.
        picked = os.path.join(self.served, 'picked.txt')
        with open(self.sample, 'rb') as sample, open(picked, 'wb') as out:
            out.write(sample.read() * (2 * QUOTA_MB * 1000 * 1000 // 1976))
        keys = ['down', 'down', 'down']
        frames, _ = native_frames('hanread', picked, keys, self.work)
        self.load()
        self.open_menu('storage-menu')
        quota = self.browser.find_element(By.ID, 'quota')
        quota.clear()
        quota.send_keys(str(QUOTA_MB), Keys.TAB)
        self.browser.execute_async_script(self.PICK_THROUGH_A_HANDLE, 'picked.txt')
        self.click_open()
        self.wait_for_frames(1)
        for number, key in enumerate(keys, start=2):
            self.press(BROWSER_KEYS[key])
            self.wait_for_frames(number)
        self.assert_shows(frames[-1], 'the page reached')
        self.wait_for_stored()
        self.wait_for(lambda: self.recent_entries() == [['picked.txt', True, False, False]],
                      'the handle kept, and not the bytes')
        self.assertNotIn('larger than the room', self.browser.find_element(By.ID, 'store-message').text)

        self.browser.quit()
        self.restart_browser()
        self.load()
        self.wait_for(lambda: self.recent_names() == ['picked.txt'], 'the recent list after a restart')
        self.browser.execute_script(self.ASK_FOR_LEAVE, 'granted')
        self.browser.find_element(By.CSS_SELECTOR, '#recent button').click()
        self.wait_for_frames(1)
        self.assert_shows(frames[-1], 'reopened through the handle at its place')
        self.assertEqual(self.browser.execute_script('return window.leaveAsked'), 1)

        # Leave refused, and the file gone: each says so and leaves the list.
        ends = [('access to it was refused', lambda: self.browser.execute_script(self.ASK_FOR_LEAVE, 'denied')),
                ('the file is no longer there', lambda: self.browser.execute_async_script("""
                    const done = arguments[arguments.length - 1];
                    const root = await navigator.storage.getDirectory();
                    await (await root.getDirectoryHandle('picked')).removeEntry('picked.txt');
                    done();"""))]
        for why, end in ends:
            with self.subTest(why=why):
                self.load()
                self.browser.execute_async_script(self.PICK_THROUGH_A_HANDLE, 'picked.txt')
                self.click_open()
                self.wait_for_frames(1)
                self.load()
                self.wait_for(lambda: self.recent_names() == ['picked.txt'], 'the document listed')
                end()
                self.browser.find_element(By.CSS_SELECTOR, '#recent button').click()
                self.wait_for(lambda: 'picked.txt is gone: ' + why in
                              self.browser.find_element(By.ID, 'store-message').text, 'the page says why')
                self.wait_for(lambda: self.recent_names() == [], 'the document dropped')

        # A file dropped on the page whose handle the browser gives is kept as the handle
        # (its bytes would not fit the room).
        self.load()
        self.browser.execute_async_script(self.PICK_THROUGH_A_HANDLE, 'picked.txt')
        self.browser.execute_async_script("""
            const done = arguments[arguments.length - 1];
            const [handle] = await showOpenFilePicker();
            DataTransferItem.prototype.getAsFileSystemHandle = async () => handle;
            const dropped = new DataTransfer();
            dropped.items.add(await handle.getFile());
            document.dispatchEvent(new DragEvent('drop', {dataTransfer: dropped, bubbles: true, cancelable: true}));
            done();""")
        self.wait_for_frames(1)
        self.assert_shows(frames[-1], 'a dropped file at its place')
        self.wait_for(lambda: self.recent_entries() == [['picked.txt', True, False, False]], 'the dropped handle kept')

    def set_viewport(self, width, height):
        self.browser.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
            'width': width, 'height': height, 'deviceScaleFactor': 1, 'mobile': width < NARROW_WIDTH})

    def box(self, element_id):
        return self.browser.execute_script(
            'const b = document.getElementById(arguments[0]).getBoundingClientRect();'
            'return [b.left, b.top, b.right, b.bottom, innerWidth, innerHeight];', element_id)

    def test_the_page_fits_phones_and_screens_with_its_controls_in_view(self):
        self.load()
        self.open_file(self.sample)
        for width, height, expected in VIEWPORTS:
            with self.subTest(viewport='%dx%d' % (width, height)):
                self.set_viewport(width, height)
                self.wait_for(lambda: self.box('page')[4] == width, 'the new viewport')
                time.sleep(0.2)
                left, top, right, bottom, _, _ = self.box('page')
                shown = (round(right - left), round(bottom - top))
                if expected is not None:
                    self.assertEqual(shown, expected)
                else:
                    self.assertGreaterEqual(shown[0], width * 0.9, 'as wide as the phone allows')
                    self.assertLessEqual(abs(shown[0] / 1.6 - shown[1]), 1, 'the shape of the page')
                for control in ['page', 'first', 'back', 'forward', 'quit', 'status']:
                    left, top, right, bottom, _, _ = self.box(control)
                    self.assertTrue(left >= 0 and top >= 0 and right <= width and bottom <= height,
                                    '%s in view: %s' % (control, (left, top, right, bottom)))
                narrow = width < NARROW_WIDTH
                self.assertEqual(self.browser.find_element(By.ID, 'menu-button').is_displayed(), narrow)
                self.assertEqual(self.browser.find_element(By.ID, 'program').is_displayed(), not narrow)
                if narrow:
                    self.open_menu('settings-menu')
                    self.assertTrue(self.browser.find_element(By.ID, 'HANREAD_ENCODING').is_displayed())
                    self.browser.find_element(By.CSS_SELECTOR, '#settings-menu summary').click()
                    self.browser.find_element(By.ID, 'menu-button').click()
                if options.screenshots:
                    self.browser.save_screenshot(os.path.join(options.screenshots, 'web-%dx%d.png' % (width, height)))
                self.press(Keys.ARROW_DOWN)
                self.press(Keys.ARROW_UP)

    def test_keys_of_the_browser_pass_through(self):
        self.load()
        hint = self.browser.find_element(By.ID, 'drop-hint').text
        for encoding in ['EUC-KR', 'CP949', 'UTF-8', 'UTF-16']:
            self.assertIn(encoding, hint)
        self.open_file(self.long)
        # Each key as the browser delivers it: whether the page took it from the browser.
        taken = self.browser.execute_script("""
            return arguments[0].map(([key, modifiers]) => {
              const event = new KeyboardEvent('keydown', Object.assign({key, bubbles: true, cancelable: true}, modifiers));
              document.body.dispatchEvent(event);
              return event.defaultPrevented;
            });""", [['F5', {}], ['F11', {}], ['F12', {}], ['Tab', {}], ['F1', {}], ['x', {}], ['r', {'ctrlKey': True}],
                     ['ArrowDown', {'ctrlKey': True}], ['ArrowLeft', {'altKey': True}], ['Home', {'metaKey': True}],
                     ['ArrowDown', {'shiftKey': True}], ['PageDown', {}], ['q', {}], ['ArrowDown', {}]])
        self.assertEqual(taken, [False] * 13 + [True])
        self.wait_for_frames(2)
        # Tab moves the focus as it does on any page.
        self.press(Keys.TAB)
        self.assertNotEqual(self.browser.execute_script('return document.activeElement.tagName'), 'BODY')

    def test_the_site_installs_with_icons_a_home_screen_takes(self):
        self.load()
        self.wait_for(lambda: self.browser.execute_script(
            'return document.readyState === "complete"'), 'the page loaded')
        self.assertEqual(self.browser.execute_cdp_cmd('Page.getInstallabilityErrors', {})['installabilityErrors'], [])
        manifest = self.browser.execute_cdp_cmd('Page.getAppManifest', {})
        self.assertEqual(manifest['errors'], [])
        icons = json.loads(manifest['data'])['icons']
        pictures = [icon for icon in icons if icon['type'] == 'image/png']
        for icon in pictures:
            with self.subTest(icon=icon['src']):
                with urllib.request.urlopen(self.server.url + icon['src']) as answer:
                    head = answer.read(PNG_SIZE_END)
                self.assertEqual(head[:len(PNG_SIGNATURE)], PNG_SIGNATURE)
                width, height = struct.unpack('>II', head[PNG_SIZE_START:PNG_SIZE_END])
                self.assertEqual('%dx%d' % (width, height), icon['sizes'])
        sizes = {(icon['sizes'], icon['purpose']) for icon in pictures}
        self.assertTrue({('192x192', 'any'), ('512x512', 'any')} <= sizes, sizes)
        maskable = [icon['src'] for icon in pictures if 'maskable' in icon['purpose'].split()]
        self.assertEqual(len(maskable), 1)
        # A mask keeps only the circle of 40 % of the size round the middle: outside it
        # the picture is the background alone, opaque (but for the rounding of the
        # drawn corners' edges over it).
        outside = self.browser.execute_async_script("""
            const done = arguments[arguments.length - 1];
            const picture = new Image();
            picture.onload = () => {
              const size = picture.naturalWidth;
              const canvas = new OffscreenCanvas(size, size);
              const context = canvas.getContext('2d');
              context.drawImage(picture, 0, 0);
              const pixels = context.getImageData(0, 0, size, size).data;
              const corner = Array.from(pixels.slice(0, 4));
              let differing = 0;
              for (let y = 0; y < size; ++y) {
                for (let x = 0; x < size; ++x) {
                  if (Math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2) <= 0.4 * size) continue;
                  const at = (y * size + x) * 4;
                  if (corner.some((value, i) => Math.abs(pixels[at + i] - value) > arguments[1])) ++differing;
                }
              }
              done([corner[3], differing]);
            };
            picture.src = arguments[0];""", maskable[0], ROUNDING_SLACK)
        self.assertEqual(outside, [255, 0], 'opaque, and the background alone outside the safe circle')
        touch_icon = self.browser.execute_script(
            'return document.querySelector("link[rel=apple-touch-icon]").getAttribute("href")')
        self.assertIn(touch_icon, [icon['src'] for icon in pictures])

    def test_the_page_takes_a_new_version_of_the_site_and_works_offline(self):
        served = tempfile.mkdtemp(dir=self.work)
        for name in os.listdir(options.site):
            shutil.copy2(os.path.join(options.site, name), served)
        server = StaticServer(served)
        url = server.url + 'index.html'
        try:
            self.browser.get(url)
            self.wait_for(lambda: self.browser.execute_script('return navigator.serviceWorker.controller !== null'),
                          'the service worker in control')
            # Chromium does not ask for the service worker again so soon after installing
            # it: the next visit comes a little later.
            time.sleep(NEXT_VISIT_SECONDS)
            # A new version: the next visit fetches it, and the one after shows it.
            with open(os.path.join(served, 'index.html')) as page:
                index = page.read()
            with open(os.path.join(served, 'index.html'), 'w') as page:
                page.write(index.replace('</body>', '<p id="next-version"></p></body>'))
            offline = os.path.join(served, 'hanread-offline.js')
            with open(offline) as old:
                script = old.read()
            with open(offline, 'w') as new:
                new.write(re.sub(r"hanread-[0-9a-f]{16}", 'hanread-0123456789abcdef', script))

            def shows_the_new_version():
                self.browser.get(url)
                return len(self.browser.find_elements(By.ID, 'next-version')) == 1
            WebDriverWait(self.browser, NEW_VERSION_WAIT_SECONDS).until(lambda _: shows_the_new_version(),
                                                                        'the new version of the page')
            caches = self.browser.execute_async_script(
                'const done = arguments[arguments.length - 1]; caches.keys().then(done);')
            self.assertEqual(caches, ['hanread-0123456789abcdef'])
        finally:
            server.stop()
        self.browser.refresh()
        self.assertEqual(len(self.browser.find_elements(By.ID, 'next-version')), 1)
        self.open_file(self.sample)
        frames, _ = native_frames('hanread', self.sample, [], self.work)
        self.assert_shows(frames[0], 'the first page with the server stopped')

    def test_the_page_text_can_be_selected_copied_and_is_announced(self):
        self.load()
        self.open_file(self.sample)
        with open(self.sample, 'rb') as sample:
            document = re.sub(r'\s', '', sample.read().decode('euc-kr'))
        for page in range(2):
            text = self.state('text')
            announced = self.browser.find_element(By.ID, 'announcer').get_attribute('textContent')
            self.assertEqual(announced, text)
            self.assertEqual(self.browser.find_element(By.ID, 'announcer').get_attribute('aria-live'), 'polite')
            compact = re.sub(r'\s', '', text)
            self.assertGreater(len(compact), 40)
            self.assertIn(compact, document, "the page's text is the document's")
            self.assertEqual(len(text.split('\n')), 7, 'a line of text a line of the page')
            selected = self.browser.execute_script("""
                const range = document.createRange();
                range.selectNodeContents(document.getElementById('page-text'));
                getSelection().removeAllRanges();
                getSelection().addRange(range);
                window.copied = null;
                document.addEventListener('copy', () => { window.copied = getSelection().toString(); }, {once: true});""")
            ActionChains(self.browser).key_down(Keys.CONTROL).send_keys('c').key_up(Keys.CONTROL).perform()
            selected = self.browser.execute_script('return window.copied')
            self.assertEqual(re.sub(r' +\n', '\n', selected).rstrip(), text.rstrip())
            self.browser.execute_script('getSelection().removeAllRanges()')
            self.press(Keys.ARROW_DOWN)
            self.wait_for_frames(page + 2)
        # A drag over the page selects some of its text and turns no page.
        layer = self.browser.find_element(By.ID, 'page-text')
        lines = layer.find_elements(By.TAG_NAME, 'div')
        ActionChains(self.browser).move_to_element_with_offset(lines[0], -lines[0].size['width'] // 2 + 2, 0) \
            .click_and_hold().move_to_element_with_offset(lines[1], 0, 0).release().perform()
        dragged = self.browser.execute_script('return getSelection().toString()')
        self.assertGreater(len(dragged.strip()), 5)
        self.assertIn(re.sub(r'\s', '', dragged), re.sub(r'\s', '', self.state('text')))
        self.assertEqual(self.state('frames'), 3)

    def test_pages_that_come_faster_than_frames_are_counted_and_show_the_last_ones_text(self):
        # Keys given at once bring pages faster than the browser renders: each is counted,
        # and the text, the live region and the status are the last page's.
        keys = 6
        self.load()
        self.open_file(self.long)
        shown = []
        for number in range(keys):
            self.press(Keys.ARROW_DOWN)
            self.wait_for_frames(number + 2)
            shown.append((self.state('text'), self.browser.find_element(By.ID, 'status').text))
        self.press(Keys.HOME)
        self.wait_for_frames(keys + 2)
        self.browser.execute_script(
            'for (let i = 0; i < arguments[0]; ++i) document.dispatchEvent(new KeyboardEvent("keydown", {key: "ArrowDown"}));',
            keys)
        self.wait_for_frames(2 * keys + 2)
        text, status = shown[-1]
        self.assertEqual(self.state('text'), text)
        self.assertEqual(self.browser.find_element(By.ID, 'announcer').get_attribute('textContent'), text)
        self.assertEqual(self.browser.find_element(By.ID, 'status').text, status)
        self.assertNotEqual(shown[0][1], status, 'the status tells the pages apart')

    def test_a_key_held_down_is_announced_at_the_page_it_ends_at_and_pages_read_one_by_one_each(self):
        # A screen reader is not made to read every page of a key held down (one page every
        # 20 ms, faster than a reader reads, slower than the browser renders): the live
        # region announces the page the key ends at; a reader's pages each.
        keys = 6
        self.load()
        self.open_file(self.long)
        self.browser.execute_script(
            'window.announced = 0;'
            'new MutationObserver(() => { window.announced += 1; }).observe('
            '  document.getElementById("announcer"), {childList: true, characterData: true, subtree: true});'
            'let given = 0;'
            'const repeat = () => {'
            '  document.dispatchEvent(new KeyboardEvent("keydown", {key: "ArrowDown", repeat: given > 0}));'
            '  if (++given < arguments[0]) setTimeout(repeat, 20);'
            '};'
            'repeat();', keys)
        self.wait_for_frames(keys + 1)
        held = self.browser.execute_script('return window.announced')
        self.assertGreaterEqual(held, 1)
        self.assertLess(held, keys, 'the pages of a key held down are not each announced')
        for number in range(2):
            self.press(Keys.ARROW_DOWN)
            self.wait_for_frames(keys + 2 + number)
            self.assertEqual(self.browser.execute_script('return window.announced'), held + number + 1)
        self.assertEqual(self.browser.find_element(By.ID, 'announcer').get_attribute('textContent'), self.state('text'))

    def test_the_text_view_fills_a_phone_with_the_desktop_text_views_pages(self):
        self.set_viewport(390, 844)
        self.load()
        self.choose('HANREAD_VIEW', 'text')
        self.open_file(self.sample)
        grid = self.state('grid')
        # Cells of 20 CSS pixels: about 19 Hangul a line and 30 lines.
        self.assertTrue(36 <= grid['columns'] <= 40 and 28 <= grid['rows'] <= 32, grid)
        shots = tempfile.mkdtemp(dir=self.work)
        run_native('hanread', self.sample, ['pgdn'], self.work, snapshots=False,
                   settings={'HANREAD_VIEW': 'text', 'HANREAD_SNAPSHOTS': shots,
                                          'HANREAD_TEXT_SIZE': '%dx%d' % (grid['columns'], grid['rows'])})
        pages = []
        for name in ['0001.txt', '0002.txt']:
            with open(os.path.join(shots, name), encoding='utf-8') as page:
                pages.append('\n'.join(line.rstrip() for line in page.read().split('\n')).rstrip())
        self.assertEqual(self.state('text').rstrip(), pages[0])
        inked = self.browser.execute_script("""
            const canvas = document.getElementById('screen');
            const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
            let inked = 0;
            for (let i = 0; i < pixels.length; i += 4) if (pixels[i] > 128) ++inked;
            return [inked, canvas.width, canvas.height, devicePixelRatio];""")
        self.assertGreater(inked[0], 5000, 'the text is drawn')
        self.assertEqual(inked[1], round(self.box('page')[2] - self.box('page')[0]) * inked[3])
        self.assertIn('%', self.state('text') + self.browser.find_element(By.ID, 'status').get_attribute('textContent'))
        if options.screenshots:
            self.browser.save_screenshot(os.path.join(options.screenshots, 'web-text-390x844.png'))
        self.press(Keys.PAGE_DOWN)
        self.wait_for_frames(2)
        self.assertEqual(self.state('text').rstrip(), pages[1])
        first_line = self.state('text').split('\n')[0]
        # A larger screen lays the same page out again, from its first character.
        self.set_viewport(800, 600)
        # (A new viewport may resize the page twice, its width and then its height.)
        self.wait_for(lambda: self.state('frames') >= 3, 'the page laid out for the new grid')
        time.sleep(SETTLE_SECONDS)
        self.assertNotEqual(self.state('grid'), grid)
        self.assertTrue(self.state('text').startswith(first_line[:10]), self.state('text')[:40])

    def test_search_and_go_to_from_the_page_and_the_keys_match_the_desktop(self):
        extended = {'HANREAD_KEYMAP': 'extended'}
        # Typed into the page's fields, and pressed as keys: what the desktop program shows
        # for the same keys. A Hangul query goes as typed text, a character a key.
        steps = [('the find field, Hangul', lambda: self.find('견본', 'find-forward'), ['/', '견', '본', 'enter']),
                 ('the go-to field', lambda: self.go_to('50'), ['5', '0', '%']),
                 ('the find field backwards', lambda: self.find('Home', 'find-backward'),
                  ['?', 'H', 'o', 'm', 'e', 'enter']),
                 ('the next-match button', lambda: self.browser.find_element(By.ID, 'find-next').click(), ['n']),
                 ('keys: a search typed at the prompt', lambda: self.press('/ESC' + Keys.ENTER),
                  ['/', 'E', 'S', 'C', 'enter']),
                 ('keys: the last page, one line back', lambda: self.press('Gk'), ['G', 'k'])]
        self.load()
        self.choose('HANREAD_KEYMAP', 'extended')
        self.open_file(self.long)
        keys = []
        for what, action, step_keys in steps:
            with self.subTest(step=what):
                keys += step_keys
                frames, _ = native_frames('hanread', self.long, keys + ['esc'], self.work, extended)
                # A step that leaves the page as it is paints nothing new.
                changes = frames[-1] != self.canvas_frame()
                before = self.state('frames')
                action()
                self.wait_for(lambda: self.state('frames') >= before + changes and self.canvas_frame() == frames[-1],
                              'the desktop\'s page after ' + what)

    def test_esc_stops_a_long_search_and_keeps_the_page_and_a_search_finds_past_the_kept_blocks(self):
        # Text, a hole of NUL bytes past the blocks the worker keeps, a line to find, and
        # a hole to a gigabyte: a search for what is not there runs long.
        document = os.path.join(self.work, 'holes.txt')
        with open(self.sample, 'rb') as sample, open(document, 'wb') as out:
            out.write(sample.read() * LARGE_TEXT_COPIES)
            out.seek(FAR_MATCH_AT)
            out.write('\n목적지에 닿았다.\n'.encode('euc-kr'))
            out.truncate(LONG_SEARCH_SIZE)
        extended = {'HANREAD_KEYMAP': 'extended'}
        pages, _ = native_frames('hanread', document, [], self.work, extended)
        found, _ = native_frames('hanread', document, ['/', '목', '적', '지', 'enter'], self.work, extended)
        self.load()
        self.choose('HANREAD_KEYMAP', 'extended')
        self.open_file(document)
        typed = len('/qqq') + 1
        self.find('qqq', 'find-forward')
        # Its share shows on the prompt line once it has run a while: a frame more.
        self.wait_for(lambda: self.state('frames') > typed, 'the search\'s progress')
        self.press(Keys.ESCAPE)
        self.wait_for(lambda: self.canvas_frame() == pages[0], 'the page as it was before the search')
        self.assertFalse(self.state('ended'), 'Esc stopped the search, not the program')
        self.assertLess(self.state('bytesRead'), LONG_SEARCH_SIZE // 2, 'the search stopped where it was')
        self.find('목적지', 'find-forward')
        self.wait_for(lambda: self.canvas_frame() == found[-1], 'the desktop\'s page of the match')

    def find(self, text, button):
        field = self.browser.find_element(By.ID, 'find-text')
        field.clear()
        field.send_keys(text)
        self.browser.find_element(By.ID, button).click()

    def go_to(self, share):
        field = self.browser.find_element(By.ID, 'go-to-share')
        field.clear()
        field.send_keys(share, Keys.ENTER)

    def test_a_bookmark_entry_that_is_no_regular_file_is_replaced(self):
        self.load()
        # What IDBFS keeps for a directory, under the bookmark file's name.
        self.browser.execute_async_script("""
            const done = arguments[arguments.length - 1];
            const request = indexedDB.open('/store', 21);
            request.onupgradeneeded = () => request.result.createObjectStore('FILE_DATA')
                .createIndex('timestamp', 'timestamp', {unique: false});
            request.onsuccess = () => {
              const change = request.result.transaction('FILE_DATA', 'readwrite');
              change.objectStore('FILE_DATA').put({timestamp: new Date(), mode: 0o40777}, '/store/bookmark.hrb');
              change.oncomplete = () => { request.result.close(); done(); };
            };""")
        self.load()
        message = lambda: self.browser.find_element(By.ID, 'store-message').text
        self.open_menu('storage-menu')
        self.browser.find_element(By.ID, 'download-bookmarks').click()
        self.wait_for(lambda: message() == 'No bookmark file yet.', 'the download refused on the page')
        tiny = os.path.join(self.work, 'tiny.hrb')
        with open(tiny, 'wb') as out:
            out.write(b'short')
        self.browser.find_element(By.ID, 'upload-bookmarks').send_keys(tiny)
        self.wait_for(lambda: 'no bookmark file' in message(), 'the upload refused on the page')
        page = self.page_on(['down', 'down'])
        self.press(Keys.ESCAPE)
        self.wait_for(lambda: self.state('ended'), 'the exit report')
        stored = self.browser.execute_async_script("""
            const done = arguments[arguments.length - 1];
            const database = await hanreadStore.openFiles();
            const request = database.transaction('FILE_DATA').objectStore('FILE_DATA').get('/store/bookmark.hrb');
            request.onsuccess = () => done([request.result.mode, request.result.contents.length]);""")
        self.assertEqual(stored, [0o100666, 940])
        self.load()
        self.open_file(self.long)
        self.assert_shows(page, 'reopened at the page left')

    def test_a_url_of_a_server_that_answers_ranges_is_read_in_slices(self):
        server = StaticServer(self.served, RangeHandler)
        huge = os.path.join(self.served, 'huge.txt')
        with open(self.long, 'rb') as text, open(huge, 'wb') as out:
            out.write(text.read())
            out.truncate(SPARSE_SIZE)
        try:
            frames, _ = native_frames('hanread', huge, ['down', 'down'], self.work)
            self.browser.get(server.url + 'index.html?url=huge.txt')
            self.wait_for_frames(1)
            for number in [2, 3]:
                self.press(Keys.ARROW_DOWN)
                self.wait_for_frames(number)
            self.assert_shows(frames[-1], 'the third page of a document read in ranges')
            self.assertLessEqual(self.state('bytesRead'), 3 * TEXT_WINDOW_BYTES + ENCODING_HEAD_BYTES + 2 * 8192)
        finally:
            server.stop()
            os.remove(huge)

    def browser_memory(self):
        """The resident memory of the browser and all its processes, in bytes."""
        driver_pid = self.browser.service.process.pid
        return sum(rss for _, rss in descendants(driver_pid))


def process_alive(pid):
    """Running, not yet a zombie waiting for its parent."""
    try:
        with open('/proc/%d/stat' % pid) as stat:
            return stat.read().rsplit(')', 1)[1].split()[0] != 'Z'
    except OSError:
        return False


def descendants(root):
    """(pid, resident bytes) of every process under root."""
    children = {}
    for pid in filter(str.isdigit, os.listdir('/proc')):
        try:
            with open('/proc/%s/stat' % pid) as stat:
                fields = stat.read().rsplit(')', 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(pid))
        except OSError:
            continue
    found, queue = [], list(children.get(root, []))
    page = os.sysconf('SC_PAGE_SIZE')
    while queue:
        pid = queue.pop()
        queue.extend(children.get(pid, []))
        try:
            with open('/proc/%d/statm' % pid) as statm:
                found.append((pid, int(statm.read().split()[1]) * page))
        except OSError:
            continue
    return found


class Figures(WebPageTest):
    """The README's figures, measured in one run: not a test. With --before-site, an
    earlier build of the site is measured in turn in the same run."""

    def runTest(self):
        document = os.path.join(self.served, 'long.txt')
        with open(self.sample, 'rb') as sample, open(document, 'wb') as out:
            out.write(sample.read() * 600)
        keys = ['down'] * FIGURE_PAGES
        for program in ['hanread', 'hanread-native']:
            native = self.native_page_time(program, document, keys)
            self.load()
            self.open_file(document, program)
            self.browser.execute_script(
                'window.hanread.pageTimes = []; window.hanread.readTimes = [];'
                'for (let i = 0; i < arguments[0]; ++i) document.dispatchEvent('
                'new KeyboardEvent("keydown", {key: "ArrowDown"}));', FIGURE_PAGES)
            self.wait_for(lambda: self.state('frames') >= FIGURE_PAGES + 1, 'the last page')
            pages = self.state('pageTimes')
            change = sum(pages) / len(pages) / 1000
            drawing = (sum(pages) - sum(self.state('readTimes'))) / len(pages) / 1000
            print('%s, the mean of %d page changes: %.0f µs in the browser, of which %.0f µs without reading'
                  ' the File slice; %.0f µs on the desktop (HANREAD_VIDEO=none): %.1f× and %.1f×'
                  % (program, len(pages), change * 1e6, drawing * 1e6, native * 1e6, change / native,
                     drawing / native))
            if program == 'hanread':
                desktop = native
        large = self.sparse_document('giga.txt', FIGURE_LARGE_SIZE)
        sites = [('before', options.before_site)] if options.before_site else []
        for label, site in sites + [('after', options.site)]:
            served = tempfile.mkdtemp(dir=self.work)
            for name in os.listdir(site):
                os.symlink(os.path.abspath(os.path.join(site, name)), os.path.join(served, name))
            for path in [document, large, self.sample]:
                os.symlink(path, os.path.join(served, os.path.basename(path)))
            server = StaticServer(served, RangeHandler)
            try:
                self.site_figures(label, site, server, desktop)
            finally:
                server.stop()
        self.floor_figures()
        if options.screenshot:
            self.load()
            self.open_file(self.sample)
            self.choose('palette', '1f2a1c,b8c4a0')
            self.browser.set_window_size(1000, 700)
            self.browser.save_screenshot(options.screenshot)

    def sparse_document(self, name, size):
        path = os.path.join(self.work, name)
        with open(self.sample, 'rb') as sample, open(path, 'wb') as out:
            out.write(sample.read() * LARGE_TEXT_COPIES)
            out.truncate(size)
        return path

    def first_page_ms(self, url):
        """Load to the first page shown, and to the program's own first frame: later where
        the page kept from the visit before was painted first."""
        self.browser.get(url)
        self.wait_for(lambda: self.state('frames') >= 1, 'the first page of ' + url)
        return self.browser.execute_script(
            'return [window.hanread.firstFrameAt, window.hanread.programFrameAt ?? window.hanread.firstFrameAt]')

    def cold_and_warm(self, url):
        """Load to first page, medians: a fresh profile, then the same page visited again;
        the same to the program's first frame."""
        cold, warm = [], []
        for _ in range(FIGURE_REPEATS):
            self.start_fresh_browser()
            cold.append(self.first_page_ms(url))
            warm.extend(self.first_page_ms(url) for _ in range(2))
        return tuple(statistics.median(times[at] for times in visits) for at in range(2) for visits in [cold, warm])

    def floor_figures(self):
        """What any page costs here to its first paint, measured as the site's first page is,
        from the same kind of server: one with one script, and one whose script waits for a
        worker's first message."""
        served = tempfile.mkdtemp(dir=self.work)
        for name, content in FLOOR_PAGES.items():
            with open(os.path.join(served, name), 'w') as page:
                page.write(content)
        server = StaticServer(served, RangeHandler)
        try:
            script = self.cold_and_warm(server.url + 'floor-script.html')[:2]
            worker = self.cold_and_warm(server.url + 'floor-worker.html')[:2]
        finally:
            server.stop()
        print('floor: load to first paint, median of %d, cold / warm: a page with one script %.0f / %.0f ms,'
              ' with a worker that answers one message %.0f / %.0f ms' % ((FIGURE_REPEATS,) + script + worker))

    def site_figures(self, label, site, server, desktop):
        # Key to frame painted, as the page sees it: a key event, then the page's own
        # count of frames painted polled through a message channel (no timer clamping).
        self.start_fresh_browser()
        self.browser.get(server.url + 'index.html')
        self.open_file(os.path.join(self.served, 'long.txt'))
        times = self.browser.execute_async_script("""
            const [count, done] = arguments;
            const channel = new MessageChannel();
            const times = [];
            const next = () => {
              if (times.length === count) { done(times); return; }
              // The earlier site counts frames as it paints them.
              const painted = () => window.hanread.painted ?? window.hanread.frames;
              const before = painted();
              const started = performance.now();
              channel.port1.onmessage = () => {
                if (painted() > before) { times.push(performance.now() - started); setTimeout(next, 0); }
                else channel.port2.postMessage(0);
              };
              document.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowDown'}));
              channel.port2.postMessage(0);
            };
            next();""", FIGURE_KEYS)
        key_to_paint = statistics.median(times)
        print('%s: key to frame painted, median of %d: %.2f ms (p90 %.2f ms); the desktop\'s page change %.0f µs'
              % (label, len(times), key_to_paint, statistics.quantiles(times, n=10)[-1], desktop * 1e6))
        print('%s: load to first page (?url=sample.txt), median of %d: %.0f ms cold, %.0f ms warm;'
              ' to the program\'s first frame %.0f ms cold, %.0f ms warm'
              % ((label, FIGURE_REPEATS) + self.cold_and_warm(server.url + 'index.html?url=sample.txt')))
        small = [self.first_page_ms(server.url + 'index.html?url=long.txt')[1] for _ in range(FIGURE_REPEATS)]
        large = [self.first_page_ms(server.url + 'index.html?url=giga.txt')[1] for _ in range(FIGURE_REPEATS)]
        print('%s: ?url= from a server that answers ranges, load to first page, median of %d: %.0f ms for %.1f MB,'
              ' %.0f ms for %.1f GB: %.2f×' % (label, FIGURE_REPEATS, statistics.median(small),
                                              os.path.getsize(os.path.join(self.served, 'long.txt')) / 1e6,
                                              statistics.median(large), FIGURE_LARGE_SIZE / 1e9,
                                              statistics.median(large) / statistics.median(small)))
        sizes = {}
        for name in os.listdir(site):
            with open(os.path.join(site, name), 'rb') as content:
                sizes[name] = len(gzip.compress(content.read(), 9))
        # A program is its .wasm with what it needs to run: its own .js or the runtime both
        # programs share, and the font files where they are not inside the .wasm.
        shared = sum(bytes for name, bytes in sizes.items() if name == 'hanread-runtime.js' or name.endswith('.fnt'))
        programs = {program: sizes.get(program + '.js', 0) + sizes.get(program + '.wasm', 0) + shared
                    for program in ['hanread', 'hanread-native']}
        print('%s: site gzipped: %.0f KiB in all; a program %s' % (
            label, sum(sizes.values()) / 1024, ', '.join('%s %.0f KiB' % (p, b / 1024) for p, b in programs.items())))

    def native_page_time(self, program, document, keys):
        """The desktop program's time for one page change: its fastest run with the keys
        less its fastest run without, over the number of keys."""
        def fastest(script):
            times = []
            for _ in range(FIGURE_REPEATS):
                started = time.perf_counter()
                run_native(program, document, script, self.work, snapshots=False)
                times.append(time.perf_counter() - started)
            return min(times)
        return (fastest(keys) - fastest([])) / len(keys)


def main():
    global options
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--site', required=True)
    parser.add_argument('--bin', required=True)
    parser.add_argument('--samples', required=True)
    parser.add_argument('--figures', action='store_true')
    parser.add_argument('--before-site', help='with --figures: an earlier build of the site, measured in the same run')
    parser.add_argument('--screenshot')
    parser.add_argument('--screenshots', help='a directory for the pictures of the page in each viewport')
    options, rest = parser.parse_known_args()
    if not os.path.exists(os.path.join(options.site, 'index.html')):
        print('no site in %s: run scripts/build-web.sh' % options.site, file=sys.stderr)
        return SKIPPED
    if options.figures:
        suite = unittest.TestSuite([Figures()])
    else:
        suite = unittest.defaultTestLoader.loadTestsFromTestCase(WebPageTest)
        if rest:
            suite = unittest.TestSuite(t for t in suite if t.id().rsplit('.', 1)[1] in rest)
            if suite.countTestCases() != len(rest):
                print('no such test among %s' % ' '.join(rest), file=sys.stderr)
                return 2
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == '__main__':
    sys.exit(main())
