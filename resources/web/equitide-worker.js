// The served page's worker: it keeps the folder's files, so that the page,
// once visited, starts without a network, also installed as an app. The
// files are answered from the cache of this version; the version is a
// digest of the files, written into this script with them, so that when any
// file changes this script changes too, and the browser installs it: it
// fetches all of them anew into a cache of their own, takes over, and drops
// the older caches. Pages opened after that show the new files.
'use strict';

const version = '@VERSION@';
const files = [@FILES@];
const cacheName = 'equitide-' + version;

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(cacheName)
    .then(function (cache) {
      // Past the browser's own cache: these bytes are the ones the digest names.
      return cache.addAll(files.map(function (file) { return new Request(file, { cache: 'reload' }); }));
    })
    .then(function () { return self.skipWaiting(); }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys()
    .then(function (names) {
      return Promise.all(names.filter(function (name) { return name.startsWith('equitide-') && name !== cacheName; })
        .map(function (name) { return caches.delete(name); }));
    })
    .then(function () { return self.clients.claim(); }));
});

self.addEventListener('fetch', function (event) {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin)
    return;
  event.respondWith(caches.open(cacheName)
    .then(function (cache) { return cache.match(request, { ignoreSearch: true }); })
    .then(function (kept) { return kept || fetch(request); }));
});
