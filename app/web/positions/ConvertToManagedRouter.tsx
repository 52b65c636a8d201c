// On the card of a Cradlepoint position source that no router owns: the offer to make it a
// managed router, which opens the add-router wizard on the Cradlepoint with its address filled in
// and this source linked, so that its record becomes the router's GPS source.

import {useState} from 'react';

import type {VesselDevice} from '../routers/vessel_access';
import {AddRouterWizard} from '../routers/wizards/AddRouterWizard';
import {sourceKindOf} from './gps_sources';

export const CONVERT_TEXTS = {
  button: 'Convert to a managed router',
  note: "A Cradlepoint is now set up as a managed router: the vessel's hub signs in to it, reads its signal and data use, configures it, and reports this GPS — no phone needed aboard. Converting keeps this GPS entry and its history.",
} as const;

/** A Cradlepoint source that no router owns yet. */
export const canConvertToRouter = (source: VesselDevice): boolean =>
  sourceKindOf(source) === 'cradlepoint' && !(typeof source.gpsRouterId === 'string' && source.gpsRouterId !== '');

export function ConvertToManagedRouter({source, vesselName}: {source: VesselDevice; vesselName: string}) {
  const [open, setOpen] = useState(false);
  if (!canConvertToRouter(source)) return null;
  const port = Number(source.gpsPort);
  const host = typeof source.gpsHost === 'string' ? source.gpsHost : '';
  if (open) {
    return (
      <AddRouterWizard
        vendor="cradlepoint"
        gpsFirst
        {...(host ? {host} : {})}
        {...(Number.isInteger(port) && port > 0 ? {port} : {})}
        linkGpsId={source.id}
        vesselName={vesselName}
        onClose={() => setOpen(false)}
      />
    );
  }
  return (
    <div className="convert-router">
      <p>{CONVERT_TEXTS.note}</p>
      <button type="button" onClick={() => setOpen(true)}>
        {CONVERT_TEXTS.button}
      </button>
    </div>
  );
}
