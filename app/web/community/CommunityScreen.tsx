// The Community tab: the segment bar (Home Port, Chats, People, Map) and the round "You" button,
// over the segment the `social` parameter names. Moving between segments adds a history entry; the
// window event "navigate_social" moves the open view; leaving the tab removes the parameter. The
// Map segment replaces the frame, and returns to the segment it was opened from.

import './community.css';

import {type ReactNode, useCallback, useEffect, useRef, useState} from 'react';

import {emitWindowEvent} from '../base/events';
import {useWindowEvent} from '../base/use_window_event';
import type {CloudCallOptions} from '../cloud/cloud_write';
import {CommunityCloud} from './frame/community_cloud';
import {formatSocialRoute, type SocialRoute, socialRouteOf} from './frame/social_route';
import {useCommunityVessel} from './frame/use_community_vessel';
import {MapSegment} from './friends/MapSegment';
import {PeopleSegment} from './friends/PeopleSegment';
import {BACK_TO_FRIENDS, backTo} from './friends/texts';
import {ChatsSegment} from './messaging/ChatsSegment';
import {FriendLine} from './messaging/FriendLine';
import {BlockedLists, VesselMessagingSettings} from './messaging/MessagingSettings';
import {useThreads} from './messaging/use_threads';
import {HomePortSegment} from './places/HomePortSegment';
import {PairByCode} from './profile/PairingCode';
import {YouSegment} from './profile/YouSegment';

export const SOCIAL_PARAM = 'social';

export interface CommunitySlots {
  /** The cloud the view's calls go to; the page's session by default. */
  cloud?: CloudCallOptions;
  /** The float plans shared with the user, shown in People. */
  sharedPlans?: ReactNode;
  /** The app frame's help and account buttons. */
  headerButtons?: ReactNode;
  /** The account's display name. */
  displayName?: string;
  /** The photo of the You button; "You" without one. */
  youPhoto?: ReactNode;
}

const readRoute = () => socialRouteOf(new URLSearchParams(window.location.search).get(SOCIAL_PARAM));

function writeRoute(route: SocialRoute | null, push: boolean): void {
  const url = new URL(window.location.href);
  if (route === null) url.searchParams.delete(SOCIAL_PARAM);
  else url.searchParams.set(SOCIAL_PARAM, formatSocialRoute(route));
  if (url.href === window.location.href) return;
  if (push) window.history.pushState(window.history.state, '', url);
  else window.history.replaceState(window.history.state, '', url);
}

export const conversationsTitle = (n: number) =>
  `${n} ${n === 1 ? 'conversation' : 'conversations'} with something new`;

const SEGMENTS: {id: 'port' | 'chats' | 'people' | 'map'; label: string; route: SocialRoute}[] = [
  {id: 'port', label: 'Home Port', route: {segment: 'port', page: 'home'}},
  {id: 'chats', label: 'Chats', route: {segment: 'chats', page: 'list'}},
  {id: 'people', label: 'People', route: {segment: 'people'}},
  {id: 'map', label: 'Map', route: {segment: 'map'}},
];

const segmentLabel = (route: SocialRoute) => SEGMENTS.find((s) => s.id === route.segment)?.label ?? 'You';

const PAGE_CLOUD: CloudCallOptions = {};

export function CommunityScreen(slots: CommunitySlots) {
  return (
    <CommunityCloud.Provider value={slots.cloud ?? PAGE_CLOUD}>
      <CommunityFrame {...slots} />
    </CommunityCloud.Provider>
  );
}

function CommunityFrame(slots: CommunitySlots) {
  const vessel = useCommunityVessel();
  const [route, setRoute] = useState<SocialRoute>(readRoute);

  const go = useCallback((next: SocialRoute) => {
    writeRoute(next, true);
    setRoute(next);
  }, []);

  useWindowEvent('navigate_social', (detail) => go(socialRouteOf(typeof detail === 'string' ? detail : null)));
  // The frame's screen trail names the place shown, for support reports.
  useEffect(() => emitWindowEvent('community_path', formatSocialRoute(route)), [route]);

  useEffect(() => {
    // A shown route that was not what the address said (invalid, or none) is written back as is.
    writeRoute(readRoute(), false);
    const back = () => setRoute(readRoute());
    window.addEventListener('popstate', back);
    return () => {
      window.removeEventListener('popstate', back);
      writeRoute(null, false);
    };
  }, []);

  // The map returns to the segment it was opened from; opened by a link, to the friends in People.
  const beforeMap = useRef<SocialRoute | null>(null);
  useEffect(() => {
    if (route.segment !== 'map') beforeMap.current = route;
  }, [route]);

  const {unread} = useThreads(vessel.uid, vessel.vid);
  if (route.segment === 'map') {
    const before = beforeMap.current;
    const label = before === null ? BACK_TO_FRIENDS : backTo(segmentLabel(before));
    return <MapSegment uid={vessel.uid} backLabel={label} onBack={() => go(before ?? {segment: 'people'})} />;
  }

  const body =
    route.segment === 'people' ? (
      <PeopleSegment
        vessel={vessel}
        friendLine={(uid) => <FriendLine vid={vessel.vid} uid={uid} go={go} />}
        pairing={vessel.vid !== '' && <PairByCode vid={vessel.vid} />}
        sharedPlans={slots.sharedPlans}
      />
    ) : route.segment === 'port' ? (
      <HomePortSegment route={route} go={go} vessel={vessel} />
    ) : route.segment === 'chats' ? (
      <ChatsSegment route={route} go={go} vessel={vessel} />
    ) : route.segment === 'you' ? (
      <YouSegment
        vessel={vessel}
        displayName={slots.displayName}
        messaging={(profile, reload) =>
          profile ? (
            <>
              <VesselMessagingSettings vid={vessel.vid} profile={profile} saved={reload} />
              <BlockedLists vid={vessel.vid} />
            </>
          ) : (
            <BlockedLists vid="" />
          )
        }
      />
    ) : null;

  return (
    <div className="community-screen">
      <header className="community-bar">
        <h1 className="community-title">Community</h1>
        <nav className="subnav" aria-label="Community">
          {SEGMENTS.map((segment) => (
            <button
              key={segment.id}
              type="button"
              className={route.segment === segment.id ? 'active' : undefined}
              aria-current={route.segment === segment.id ? 'page' : undefined}
              onClick={() => go(segment.route)}
            >
              {segment.label}
              {segment.id === 'chats' && unread > 0 && (
                <span className="tab-badge" title={conversationsTitle(unread)}>
                  {unread}
                </span>
              )}
            </button>
          ))}
        </nav>
        <button
          type="button"
          className="community-you"
          aria-label="You — how you appear to others"
          onClick={() => go({segment: 'you'})}
        >
          {slots.youPhoto ?? 'You'}
        </button>
        {slots.headerButtons}
      </header>
      <main className="community-body">{body}</main>
    </div>
  );
}
