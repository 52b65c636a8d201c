// This build registers no service worker. A profile may still hold one from an older build, and
// the caches it filled; both would serve stale files, so the page removes them at every start.

export async function removeServiceWorkers(): Promise<void> {
  const removals: Promise<unknown>[] = [];
  try {
    if ('serviceWorker' in navigator) {
      const registrations = await navigator.serviceWorker.getRegistrations();
      for (const registration of registrations) removals.push(registration.unregister());
    }
  } catch {
    // No access to the registrations (an opaque origin, a disabled feature): nothing to remove.
  }
  try {
    if ('caches' in window) {
      for (const name of await caches.keys()) removals.push(caches.delete(name));
    }
  } catch {
    // As above.
  }
  await Promise.allSettled(removals);
}
