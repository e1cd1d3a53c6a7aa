// The page's service worker. At the first visit it keeps every file of the
// site in a cache, so that afterwards the page loads and plays with the
// network off. While the network answers, each file comes from it and the
// cache takes the new copy, so that a new version of the site is what the
// next visit gets; only when the network fails does the cache answer.
const kCache = 'embers-site';
const kFiles = [@SITE_FILES@];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

// One entry a file: the address's query (the seed) and fragment aside.
function keyOf(request) {
  const url = new URL(request.url);
  url.search = '';
  url.hash = '';
  return url.href;
}

async function answer(request) {
  const key = keyOf(request);
  try {
    const response = await fetch(request);
    if (response.ok) {
      const copy = response.clone();
      caches.open(kCache).then((cache) => cache.put(key, copy));
    }
    return response;
  } catch (error) {
    const kept = await caches.match(key);
    if (kept) return kept;
    throw error;
  }
}

self.addEventListener('fetch', (event) => {
  const { request } = event;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  event.respondWith(answer(request));
});
