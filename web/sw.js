// The page's service worker: it keeps every file of the page (the launcher, xterm.js, the
// font, the data files, every program) from the first visit on, so that the page starts
// without a network; the workspace is in the browser's IndexedDB already. web/offline.js
// writes the build's file list and stamp into the copy in the built page: a new build is a
// new worker, which fetches the new files and then removes the ones kept before.
'use strict';

const FILES = [/* the build's files */];
const BUILD = '';

// One store per folder the page is served from, so that two copies on one host keep their
// own files.
const PREFIX = 'textmodus-kurs ' + self.registration.scope + ' ';
const STORE = PREFIX + BUILD;

self.addEventListener('install', (event) => {
  // Fetched past the browser's HTTP cache, so that the new build's files are the ones kept.
  event.waitUntil(caches.open(STORE)
    .then((cache) => cache.addAll(FILES.map((f) => new Request(f, { cache: 'reload' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith(PREFIX) && k !== STORE)
      .map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

// The kept file when there is one (the page's address with any query is the page), else
// the network.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || !request.url.startsWith(self.registration.scope)) return;
  event.respondWith(caches.match(request, { ignoreSearch: true, cacheName: STORE })
    .then((kept) => kept || fetch(request)));
});
