// The app for a signed-in user with a vessel (or a community-only user): top to bottom the update
// block, the banners, the sync banner, the dialogs, the header, the simulator bar, the content and
// the tab bar, as the view frames them. The dashboard stays mounted (hidden under another view);
// every other screen loads when opened, and only the one shown is mounted.

import './frame.css';

import {type ComponentType, Suspense, useEffect} from 'react';

import {useWindowEvent} from '../base/use_window_event';
import {isHubServed} from '../platform/hosts';
import {Loading} from '../ui/Loading';
import {SyncBanner} from '../vessel/SyncBanner';
import {OwnershipNotice} from './FirstRunInvitations';
import {endSocialMember, useEventSim} from './frame_state';
import {Header} from './Header';
import {FRAME_SLOTS, SCREENS} from './mounts';
import {openScreen, recordShown, shownView, useNavigation} from './navigation';
import {SystemsView} from './SystemsView';
import {TabBar} from './TabBar';
import {UpdateRequiredDialog} from './UpdateRequiredDialog';
import {FRAMES} from './views';

function Slot({parts}: {parts: ComponentType[]}) {
  return (
    <>
      {parts.map((Part, index) => (
        // The slots are fixed lists, so their order is their identity.
        // biome-ignore lint/suspicious/noArrayIndexKey: a fixed list
        <Part key={index} />
      ))}
    </>
  );
}

export interface AppFrameProps {
  /** The active vessel ("" for none). */
  vid: string;
  communityOnly: boolean;
  /** The signed-in user is the shared demo account. */
  demoAccount: boolean;
}

export function AppFrame({vid, communityOnly, demoAccount}: AppFrameProps) {
  const nav = useNavigation();
  const view = shownView(nav.view, communityOnly);
  const frame = FRAMES[view];
  const eventSim = useEventSim();
  useWindowEvent('exit_social_member', endSocialMember);
  useEffect(() => {
    // A vessel became active: the community-only mode ends.
    if (vid !== '') endSocialMember();
  }, [vid]);
  useEffect(() => recordShown(nav, view), [nav, view]);
  const Screen = view === 'systems' ? null : SCREENS[view];
  return (
    <div className="app-frame">
      <UpdateRequiredDialog />
      <Slot parts={FRAME_SLOTS.alarmBanners} />
      <Slot parts={FRAME_SLOTS.quietBanner} />
      <Slot parts={FRAME_SLOTS.notificationBanner} />
      {isHubServed() && <Slot parts={FRAME_SLOTS.hubSessionBanner} />}
      {view !== 'underway' && <Slot parts={FRAME_SLOTS.tripBanner} />}
      <SyncBanner />
      <Slot parts={FRAME_SLOTS.dialogs} />
      <OwnershipNotice />
      {frame.header && <Header />}
      {eventSim && !demoAccount && <Slot parts={FRAME_SLOTS.simulatorBar} />}
      <main className="app-content">
        {!communityOnly && (
          <div hidden={view !== 'systems'}>
            <SystemsView vid={vid} section={nav.section} onSection={(section) => openScreen('systems', section)} />
          </div>
        )}
        <Slot parts={FRAME_SLOTS.alarmSheet} />
        {Screen && (
          <Suspense fallback={<Loading />}>
            <Screen />
          </Suspense>
        )}
      </main>
      {!frame.fullScreen && <TabBar view={view} communityOnly={communityOnly} />}
    </div>
  );
}
