// The planner's remote hosts, each a build setting (base/config.ts): the chart services, the
// product's prepared tiles under the cloud API base, the place search and the canal operator's
// page. Test builds point every one of them at loopback.

import {config} from '../base/config';

export interface PlannerHosts {
  /** The cloud API base; the prepared tiles live under its `/tiles/`. */
  cloudApiBase: string;
  /** NOAA ENC Direct's ArcGIS host. */
  encDirect: string;
  /** The Photon geocoder. */
  photon: string;
  /** The product's web address, named in the place search's User-Agent. */
  productWebAddress: string;
  /** The canal operator's navigation information page. */
  nysCanalsInfo: string;
}

export const plannerHosts: PlannerHosts = {
  cloudApiBase: config.cloudApiBase,
  encDirect: config.encDirectHost,
  photon: config.photonHost,
  productWebAddress: config.productWebAddress,
  nysCanalsInfo: config.nysCanalsInfoUrl,
};
