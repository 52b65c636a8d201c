// The float plan panel's sentences.

export const FLOAT_PLAN_TITLE = 'Float plan';
export const PUBLISH = 'Publish this route';
export const PUBLISH_AGAIN = 'Publish again';
export const WITHDRAW = 'Withdraw';
export const SHARE_FOR = 'Share for';
export const SHARE = 'Share';
export const STOP_SHARING = 'Stop sharing';
export const PUBLISHED = 'Float plan published. Anyone you share it with sees this version.';
export const PUBLISH_FAILED = 'Couldn’t publish the float plan.';
export const WITHDRAWN = 'Float plan withdrawn. Nobody can read it now.';
export const WITHDRAW_FAILED = 'Couldn’t withdraw the float plan.';
export const SHARE_FAILED = 'Couldn’t share the float plan.';
export const PRUNE_FAILED = 'Couldn’t clear out expired shares. They can’t be read either way.';
export const PRUNE_FAILED_LOG = '[FloatPlanPanel] expired float plan share prune failed:';
export const NO_FRIENDS = 'You haven’t added any friends yet. Friends are added on the Friends page.';
export const SNAPSHOT_NOTE =
  'Publishing sends a copy of the route as it is now. If you change the plan afterwards, the people you shared it with keep seeing the published version until you publish again.';
export const NO_ROUTE_TO_SEND = 'There’s no route to send yet — add at least two waypoints.';
export const FOOTNOTE =
  'Nobody sees your float plan until you share it with them by name, and every share ends on its own at the time you chose. ';
export const NOBODY_HAS_IT = 'Right now, nobody has it.';
export const NOT_PUBLISHED = 'This route is not published as a float plan.';
export const lastPublished = (time: string) => `Last published ${time}.`;
export const sharedWith = (email: string) => `${email} can read your float plan until it expires.`;
export const until = (time: string) => `until ${time}`;

/**
 * A plan without a planned speed or a departure has no expected arrival, so whoever holds it cannot
 * tell when the boat is overdue: said before publishing and with the result. Null when it has one.
 */
export function noArrival(route: {plannedSpeedKts: number | null; departAt: number | null}): string | null {
  const missing = [
    route.plannedSpeedKts === null ? 'no planned speed' : null,
    route.departAt === null ? 'no departure time' : null,
  ].filter((part) => part !== null);
  if (missing.length === 0) return null;
  return `This plan has no expected arrival — the route has ${missing.join(' and ')}, so nobody you share it with can tell when you are overdue.`;
}

/** What a member who may not change settings cannot do here, for `roleCannot`. */
export const PLAN_ACTIONS = 'publish, withdraw or share its float plan';
export const orphanPlan = (name: string) =>
  `The float plan “${name}” is still published, but its route is no longer in your saved list. Whoever it is shared with can read it until their share ends.`;
export const deletedWithdrawn = (name: string) =>
  `“${name}” is deleted, and its float plan withdrawn — nobody can read it now.`;
export const deletedNotWithdrawn = (name: string) =>
  `“${name}” is deleted, but its float plan could not be withdrawn: it is still published, and can be withdrawn below.`;
