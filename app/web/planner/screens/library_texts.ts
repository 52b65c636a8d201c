// The library's and the new-route form's counted sentences: unreadable saved entries, stops,
// trips' routes and gaps, and the limit of stops in one route.

export const STOP_LIMIT = 10;
export const STOP_LIMIT_TEXT =
  'That is the limit of 10 stops. Longer journeys are better as several routes grouped into a trip — each one keeps its own speed and departure.';

export const canAddStop = (stops: number) => stops < STOP_LIMIT;

const counted = (n: number, one: string, many = `${one}s`) => `${n} ${n === 1 ? one : many}`;

/** What was not shown of the stored library; empty when everything was read. */
export function unreadableText(routes: number, trips: number): string {
  if (routes <= 0 && trips <= 0) return '';
  const parts = [
    ...(routes > 0 ? [`${counted(routes, 'saved route')}`] : []),
    ...(trips > 0 ? [`${counted(trips, 'saved trip')}`] : []),
  ];
  const verb = routes + trips === 1 ? 'is' : 'are';
  return `${parts.join(' and ')} could not be read and ${verb} not shown. Nothing else was changed.`;
}

export const stopsText = (stops: number) => (stops > 0 ? ` · ${counted(stops, 'stop')}` : '');

export function deleteRouteQuestion(name: string, inTrips: number, published = false): string {
  let text = `Delete “${name}”? This cannot be undone.`;
  if (inTrips > 0) text += ` It is a leg of ${counted(inTrips, 'trip')}, which will be left with a gap.`;
  if (published) text += ' Its published float plan is withdrawn with it.';
  return text;
}

/** Who changed the saved routes and trips from elsewhere, and when. */
export const changedByText = (who: string, when: string) => `Last changed by ${who}, ${when}.`;

export function missingRoutesText(missing: number): string {
  return missing === 1
    ? '1 route in this trip has been deleted. What is shown is the rest of the trip, not the journey you planned.'
    : `${missing} routes in this trip have been deleted. What is shown is the rest of the trip, not the journey you planned.`;
}

export const overRoutes = (n: number) => `over ${counted(n, 'route')}`;
export const selectedText = (n: number) =>
  `${n} routes selected. They will be combined in the order they are listed above.`;
