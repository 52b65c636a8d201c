// How far the Map segment asks for nearby boats: the window's half diagonal on the ground at the
// map's zoom, rounded up to one of the radii the discovery service knows.

export const NEARBY_RADII_MILES = [1, 2, 5, 10, 25, 50] as const;

export function metresPerPixel(lat: number, zoom: number): number {
  return (156_543.03392 * Math.cos((lat * Math.PI) / 180)) / 2 ** zoom;
}

export function nearbyRadiusMiles(lat: number, zoom: number, widthPx: number, heightPx: number): number {
  const miles = (metresPerPixel(lat, zoom) * Math.hypot(widthPx, heightPx)) / 2 / 1609.344;
  return NEARBY_RADII_MILES.find((r) => miles <= r) ?? 50;
}

/** Within 0.0005° of a friend's boat, a nearby boat is taken to be that boat and not drawn twice. */
export function nearFriend(boat: {lat: number; lon: number}, friends: readonly {lat: number; lon: number}[]): boolean {
  return friends.some((f) => Math.abs(f.lat - boat.lat) <= 0.0005 && Math.abs(f.lon - boat.lon) <= 0.0005);
}
