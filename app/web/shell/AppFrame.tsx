// The app for a signed-in user with a vessel (or a community-only user): the followers of the view
// (the hub's live position, the watch lease), then top to bottom the update block, the banners, the
// sync banner, the dialogs, the header, the simulator bar, the content and the tab bar, as the view
// frames them. The dashboard stays mounted (hidden under another view);
// every other screen loads when opened, and only the one shown is mounted.

import './frame.css';

import {type ComponentType, Suspense, useEffect, useMemo} from 'react';

import {useWindowEvent} from '../base/use_window_event';
import {isHubServed} from '../platform/hosts';
import {Loading} from '../ui/Loading';
import {isDemoEmail} from '../vessel/demo';
import {SyncBanner} from '../vessel/SyncBanner';
import {OwnershipNotice} from './FirstRunInvitations';
import {endSocialMember, useEventSim} from './frame_state';
import {Header} from './Header';
import {FRAME_SLOTS, type FrameContext, SCREENS, VIEW_FOLLOWERS} from './mounts';
import {openScreen, recordShown, setCommunityPath, shownView, useNavigation} from './navigation';
import {SystemsView} from './SystemsView';
import {TabBar} from './TabBar';
import {UpdateRequiredDialog} from './UpdateRequiredDialog';
import {FRAMES} from './views';

function Slot({parts, context}: {parts: ComponentType<FrameContext>[]; context: FrameContext}) {
  return (
    <>
      {parts.map((Part, index) => (
        // The slots are fixed lists, so their order is their identity.
        // biome-ignore lint/suspicious/noArrayIndexKey: a fixed list
        <Part key={index} {...context} />
      ))}
    </>
  );
}

export interface AppFrameProps {
  /** The active vessel ("" for none). */
  vid: string;
  communityOnly: boolean;
  /** The signed-in account's address. */
  email: string | null;
}

export function AppFrame({vid, communityOnly, email}: AppFrameProps) {
  const nav = useNavigation();
  const view = shownView(nav.view, communityOnly);
  const frame = FRAMES[view];
  const eventSim = useEventSim();
  useWindowEvent('exit_social_member', endSocialMember);
  useWindowEvent('community_path', (path) => setCommunityPath(typeof path === 'string' ? path : ''));
  useEffect(() => {
    // A vessel became active: the community-only mode ends.
    if (vid !== '') endSocialMember();
  }, [vid]);
  useEffect(() => recordShown(nav, view), [nav, view]);
  const Screen = view === 'systems' ? null : SCREENS[view];
  const context = useMemo<FrameContext>(() => ({view, email, communityOnly}), [view, email, communityOnly]);
  const demoAccount = isDemoEmail(email);
  return (
    <div className="app-frame">
      <Slot parts={VIEW_FOLLOWERS} context={context} />
      <UpdateRequiredDialog />
      <Slot parts={FRAME_SLOTS.alarmBanners} context={context} />
      <Slot parts={FRAME_SLOTS.quietBanner} context={context} />
      <Slot parts={FRAME_SLOTS.notificationBanner} context={context} />
      {isHubServed() && <Slot parts={FRAME_SLOTS.hubSessionBanner} context={context} />}
      {view !== 'underway' && <Slot parts={FRAME_SLOTS.tripBanner} context={context} />}
      <SyncBanner />
      <Slot parts={FRAME_SLOTS.dialogs} context={context} />
      <OwnershipNotice />
      {frame.header && <Header />}
      {eventSim && !demoAccount && <Slot parts={FRAME_SLOTS.simulatorBar} context={context} />}
      <main className={frame.fullScreen ? 'app-content app-content-full' : 'app-content'}>
        {!communityOnly && (
          <div hidden={view !== 'systems'}>
            <SystemsView vid={vid} section={nav.section} onSection={(section) => openScreen('systems', section)} />
          </div>
        )}
        <Slot parts={FRAME_SLOTS.alarmSheet} context={context} />
        {Screen && (
          <Suspense fallback={<Loading />}>
            <Screen {...context} />
          </Suspense>
        )}
      </main>
      {!frame.fullScreen && <TabBar view={view} communityOnly={communityOnly} />}
    </div>
  );
}
