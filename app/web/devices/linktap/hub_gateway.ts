// Gives the vessel's hub the LinkTap gateway's address this page found (the hub's configuration
// call, its `linktapHost` member), so the hub stops searching and asks that gateway for its id and valves. Only
// for a vessel with a hub and a member whose role may change the hub's settings; the result is a
// sentence for the screen, or null when nothing was asked.

import {messageOf} from '../../base/errors';
import {hubConfigure} from '../../hub/hub_client';
import {canOnActive} from '../../vessel/roles';
import {vesselHasHub} from '../valves/command_road';
import {hubGatewayFailed, hubGatewayGiven} from './texts';

export async function giveHubGateway(host: string): Promise<string | null> {
  const address = host.trim();
  if (address === '' || !vesselHasHub() || !canOnActive('change_hub_settings')) return null;
  try {
    await hubConfigure({linktapHost: address});
    return hubGatewayGiven(address);
  } catch (failure) {
    return hubGatewayFailed(address, messageOf(failure, String(failure)));
  }
}
