// The Community view's app-wide dialogs, mounted by the frame on every screen: the pairing dialog,
// the status-page opener and the Home Station link dialog.

import {useCommunityVessel} from './frame/use_community_vessel';
import {HomeStationLinkDialog} from './places/HomeStation';
import {PairingDialog} from './profile/PairingDialog';
import {StatusPageOpener} from './profile/StatusPageOpener';

export function CommunityDialogs() {
  const vessel = useCommunityVessel();
  return (
    <>
      <PairingDialog uid={vessel.uid} />
      <StatusPageOpener uid={vessel.uid} />
      <HomeStationLinkDialog vessel={vessel} />
    </>
  );
}
