// The first script of the page: if the page is damaged so badly that the
// viewer cannot start (a script cut short, a file truncated in the middle
// of the viewer), the reader still learns what the other viewers say, and
// never sees a blank page. Once page.js runs it takes over (selfdocPage.fail).
'use strict';
(function () {
  var failed = false;
  var unable = 'Unable to open document.  File may have been modified.';

  function showPlainly() {
    var body = document.body;
    if (!body) body = document.documentElement.appendChild(document.createElement('body'));
    var screen = document.getElementById('screen');
    if (!screen) screen = body.appendChild(document.createElement('pre'));
    screen.textContent = unable;
  }

  function fail(reason) {
    if (failed) return;
    failed = true;
    var page = window.selfdocPage;
    if (page && page.fail) {
      page.fail(reason);
    } else if (document.readyState === 'loading') {
      document.addEventListener('DOMContentLoaded', showPlainly);
    } else {
      showPlainly();
    }
  }

  window.addEventListener('error', function (event) {
    // A script that does not parse, or any error the viewer did not catch.
    if (event instanceof ErrorEvent) {
      event.preventDefault();
      fail(event.message);
    }
  });
  window.addEventListener('unhandledrejection', function (event) {
    event.preventDefault();
    fail(String(event.reason));
  });
  window.addEventListener('load', function () {
    if (!window.selfdocPage || !window.selfdocPage.started) fail('the viewer did not start');
  });
})();
