// This build has no service worker. A profile that still has one registered from an older build
// fetches this script on its next update check: it takes over at once, removes itself and every
// cache, and reloads the windows it controlled so that they load from the network.

self.addEventListener('install', () => {
  self.skipWaiting();
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    (async () => {
      await self.registration.unregister();
      const names = await caches.keys();
      await Promise.all(names.map((name) => caches.delete(name)));
      const windows = await self.clients.matchAll({type: 'window'});
      await Promise.all(windows.map((client) => client.navigate(client.url).catch(() => null)));
    })(),
  );
});
