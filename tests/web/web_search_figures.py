#!/usr/bin/python3
"""Figures of a long search in the browser edition, not a test: how long a search for
what a large document does not hold takes, how soon Esc stops one, and a page change
in the worker (which stores the places with every page). Earlier builds of the site are
measured in turn, in the same run, on the same document. Run pinned to two CPUs:

  taskset -c 6,7 tests/web/web_search_figures.py --site build-web/site --bin build/bin \\
      --samples samples --places-before-site OLD/build-web/site --search-before-site OLDER/build-web/site
"""

import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time

import web_page_test
from web_page_test import StaticServer, start_browser, native_frames, READ_CANVAS, visible_bytes

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.common.action_chains import ActionChains

import base64

DOCUMENT_SIZE = 200 * 1000 * 1000
TEXT_COPIES = 32
QUERY = 'qqq'
REPEATS = 3
PAGE_CHANGES = 200
POLL_SECONDS = 0.02
WAIT_SECONDS = 600


class Site:
    def __init__(self, site, work, document):
        self.served = tempfile.mkdtemp(dir=work)
        for name in os.listdir(site):
            os.symlink(os.path.abspath(os.path.join(site, name)), os.path.join(self.served, name))
        self.server = StaticServer(self.served)
        self.profile = tempfile.mkdtemp(dir=work)
        self.browser = start_browser(self.profile, tempfile.mkdtemp(dir=work))
        self.browser.set_script_timeout(WAIT_SECONDS)
        self.document = document

    def state(self, field):
        return self.browser.execute_script('return window.hanread.' + field)

    def wait(self, condition):
        deadline = time.monotonic() + WAIT_SECONDS
        while not condition():
            if time.monotonic() > deadline:
                raise TimeoutError()
            time.sleep(POLL_SECONDS)

    def canvas(self):
        packed = self.browser.execute_script(READ_CANVAS)
        return None if packed is None else visible_bytes(base64.b64decode(packed))

    def open(self):
        self.browser.get(self.server.url + 'index.html')
        self.browser.execute_script(
            'const s = document.getElementById("HANREAD_KEYMAP"); s.value = "extended";'
            's.dispatchEvent(new Event("change"));')
        self.browser.find_element(By.ID, 'document').send_keys(self.document)
        self.wait(lambda: self.state('frames') >= 1)

    def press(self, keys):
        ActionChains(self.browser).send_keys(keys).perform()

    def search_seconds(self, not_found):
        """Enter to the page that says the query is not there."""
        self.open()
        self.press('/' + QUERY)
        self.wait(lambda: self.state('frames') >= 1 + len('/' + QUERY))
        started = time.monotonic()
        self.press(Keys.ENTER)
        self.wait(lambda: self.canvas() == not_found)
        return time.monotonic() - started

    def esc_seconds(self, page):
        """Esc, pressed while the search shows its progress, to the page as it was."""
        self.open()
        self.press('/' + QUERY + Keys.ENTER)
        self.wait(lambda: self.state('frames') > 1 + len('/' + QUERY))
        started = time.monotonic()
        self.press(Keys.ESCAPE)
        self.wait(lambda: self.canvas() == page)
        return time.monotonic() - started

    def page_change_ms(self):
        """The worker's time of a page change (key given to frame posted), its mean: the
        browser's clock counts in steps of 0.1 ms."""
        self.open()
        for number in range(2, PAGE_CHANGES + 2):
            self.press(Keys.ARROW_DOWN if number % 2 == 0 else Keys.ARROW_UP)
            self.wait(lambda: self.state('frames') >= number)
        return statistics.fmean(self.state('pageTimes'))

    def close(self):
        self.browser.quit()
        self.server.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--site', required=True)
    parser.add_argument('--places-before-site', help='a site from before the places were stored')
    parser.add_argument('--search-before-site', action='append', help='a site from before a change to the search (may be repeated)')
    parser.add_argument('--bin', required=True)
    parser.add_argument('--samples', required=True)
    options = parser.parse_args()
    web_page_test.options = options
    work = tempfile.mkdtemp(prefix='hanread-search-figures-')
    try:
        document = os.path.join(work, 'holes.txt')
        with open(os.path.join(options.samples, 'sample.txt'), 'rb') as sample, open(document, 'wb') as out:
            out.write(sample.read() * TEXT_COPIES)
            out.truncate(DOCUMENT_SIZE)
        extended = {'HANREAD_KEYMAP': 'extended'}
        pages, _ = native_frames('hanread', document, [], work, extended)
        searched, _ = native_frames('hanread', document, ['/'] + list(QUERY) + ['enter'], work, extended)
        # The first page, the prompt as it is typed, then "Not found" (the script's end
        # then takes the line away).
        not_found = searched[1 + len('/' + QUERY)]
        # What each site is measured for: an earlier site for what changed since.
        sites = []
        if options.places_before_site:
            sites.append(('page change before', options.places_before_site, ['page']))
        for site in options.search_before_site or []:
            sites.append(('search before, ' + site, site, ['search']))
        sites.append(('now', options.site, ['page', 'search', 'esc']))
        for label, site, measures in sites:
            measured = Site(site, work, document)
            parts = []
            try:
                if 'page' in measures:
                    parts.append('page change in the worker %.3f ms (mean of %d)' % (
                        measured.page_change_ms(), PAGE_CHANGES))
                if 'search' in measures:
                    searches = [measured.search_seconds(not_found) for _ in range(REPEATS)]
                    parts.append('search of %d MB for what it does not hold %.2f s (median of %s)' % (
                        DOCUMENT_SIZE // 1000000, statistics.median(searches), ' '.join('%.2f' % s for s in searches)))
                if 'esc' in measures:
                    stops = [measured.esc_seconds(pages[0]) for _ in range(REPEATS)]
                    parts.append('Esc to the page as it was %.0f ms (median of %s)' % (
                        1000 * statistics.median(stops), ' '.join('%.0f' % (1000 * s) for s in stops)))
                print('%s: %s' % (label, '; '.join(parts)), flush=True)
            finally:
                measured.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
