// The Community view's segment route, kept in the query parameter `social`: its grammar, and the
// start-up rewrite of a marina link (`?marina=m_…`) into the marina's board.

export type SocialRoute =
  | {segment: 'port'; page: 'home' | 'find' | 'stays' | 'requests'}
  | {segment: 'port'; page: 'services'; marinaId: string}
  | {segment: 'port'; page: 'request'; marinaId: string; requestId: string}
  | {segment: 'port'; page: 'place'; kind: 'marina' | 'dock'; id: string; section: PlaceSection}
  | {segment: 'chats'; page: 'list' | 'new-group' | 'new-dm'}
  | {segment: 'chats'; page: 'thread'; threadId: string}
  | {segment: 'people' | 'map' | 'you'};

/** Moves the Community view to a route. */
export type GoSocial = (route: SocialRoute) => void;

export const PLACE_SECTIONS = ['board', 'roster', 'chat', 'about'] as const;
export type PlaceSection = (typeof PLACE_SECTIONS)[number];

const ID = /^[A-Za-z0-9_.:-]+$/;
const isId = (part: string | undefined): part is string => part !== undefined && ID.test(part);

export const HOME_PORT: SocialRoute = {segment: 'port', page: 'home'};

/** The route the text names; null when it follows none of the forms. */
export function parseSocialRoute(text: string | null): SocialRoute | null {
  if (text === null) return null;
  const parts = text.split('/');
  const [head, a, b, c] = parts;
  const n = parts.length;
  switch (head) {
    case 'people':
    case 'map':
    case 'you':
      return n === 1 ? {segment: head} : null;
    case 'chats':
      if (n === 1) return {segment: 'chats', page: 'list'};
      if (n !== 2) return null;
      if (a === 'new-group' || a === 'new-dm') return {segment: 'chats', page: a};
      return isId(a) ? {segment: 'chats', page: 'thread', threadId: a} : null;
    case 'port':
      if (n === 1) return HOME_PORT;
      if (n === 2 && (a === 'find' || a === 'stays' || a === 'requests')) return {segment: 'port', page: a};
      if (a === 'services' && n === 3 && isId(b)) return {segment: 'port', page: 'services', marinaId: b};
      if (a === 'requests' && n === 4 && isId(b) && isId(c)) {
        return {segment: 'port', page: 'request', marinaId: b, requestId: c};
      }
      if ((a === 'marina' || a === 'dock') && (n === 3 || n === 4) && isId(b)) {
        const section = n === 4 ? c : 'board';
        if (!(PLACE_SECTIONS as readonly string[]).includes(section as string)) return null;
        return {segment: 'port', page: 'place', kind: a, id: b, section: section as PlaceSection};
      }
      return null;
    default:
      return null;
  }
}

/** The route shown for a parameter: what it names, else Home Port. */
export const socialRouteOf = (text: string | null): SocialRoute => parseSocialRoute(text) ?? HOME_PORT;

export function formatSocialRoute(route: SocialRoute): string {
  switch (route.segment) {
    case 'people':
    case 'map':
    case 'you':
      return route.segment;
    case 'chats':
      if (route.page === 'list') return 'chats';
      return route.page === 'thread' ? `chats/${route.threadId}` : `chats/${route.page}`;
    case 'port':
      switch (route.page) {
        case 'home':
          return 'port';
        case 'services':
          return `port/services/${route.marinaId}`;
        case 'request':
          return `port/requests/${route.marinaId}/${route.requestId}`;
        case 'place':
          return `port/${route.kind}/${route.id}/${route.section}`;
        default:
          return `port/${route.page}`;
      }
  }
}

const MARINA_LINK = /^m_[a-z0-9_]{1,40}$/;

/**
 * The start-up rewrite of a marina link: `?marina=m_x` (without `social`) becomes the Community
 * view at that marina's board; answers the new query, or null when there is nothing to rewrite.
 */
export function rewriteMarinaLink(search: string): string | null {
  const params = new URLSearchParams(search);
  const marina = params.get('marina');
  if (marina === null || params.has('social') || !MARINA_LINK.test(marina)) return null;
  params.delete('marina');
  params.set('view', 'friends');
  params.set('social', `port/marina/${marina}/board`);
  return `?${params.toString()}`;
}
