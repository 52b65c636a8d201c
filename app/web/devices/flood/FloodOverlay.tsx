// The flood alarm over every screen: which sensors report water and since when, and where each
// valve's close stands (never "stopped" before the valve says so). It takes the keyboard's focus
// and holds it, the page behind it out of reach, until someone acknowledges it; then the focus goes
// back where it was, or to the screen's content.

import './flood.css';

import {useEffect, useRef} from 'react';
import {createPortal} from 'react-dom';

import {asList, parseJson} from '../../base/json';
import {useStored} from '../../base/use_stored';
import {DEVICES_KEY} from '../../vessel/config_keys';
import {isDevice, type VesselDevice} from '../../vessel/vehicle_manager';
import {valveKeyOf} from '../valves/run_profile';
import {acknowledgeFlood, type FloodView, type ValveClose} from './flood_alarm';
import {ACKNOWLEDGE, closeLine, DRY_AGAIN, floodLine, NO_VALVE, OVERLAY_ICONS, OVERLAY_TITLE} from './texts';
import {useFloodView} from './use_flood';

const parseDevices = (text: string | null): VesselDevice[] => asList(parseJson(text)).filter(isDevice);

const ASKED: ValveClose = {state: 'asked', detail: '', attempts: 0, nextTryAt: null, at: 0};

export const valveName = (device: VesselDevice) =>
  typeof device.name === 'string' && device.name.trim() !== '' ? device.name.trim() : 'LinkTap Valve';

/** The lines of each valve's close, or that there is no valve to close. */
export function closeLines(view: FloodView, devices: readonly VesselDevice[]): string[] {
  const valves = devices.filter((d) => d.type === 'linktap_valve' && d.enabled !== false);
  if (valves.length === 0) return [NO_VALVE];
  return valves.map((valve) => closeLine(valveName(valve), view.closes.get(valveKeyOf(valve)) ?? ASKED));
}

export function FloodOverlay() {
  const view = useFloodView();
  const devices = useStored(DEVICES_KEY, parseDevices);
  if (view.acknowledged) return null;
  return createPortal(<FloodDialog view={view} devices={devices} />, document.body);
}

const FOCUSABLE = 'button:not([disabled]), [href], input:not([disabled]), [tabindex]:not([tabindex="-1"])';

function FloodDialog({view, devices}: {view: FloodView; devices: readonly VesselDevice[]}) {
  const dialog = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    // Everything else on the page is out of reach (and of the keyboard) while the alarm stands.
    const others = [...document.body.children].filter(
      (element) => element !== dialog.current && !element.hasAttribute('inert'),
    );
    for (const element of others) element.setAttribute('inert', '');
    button.current?.focus();
    return () => {
      for (const element of others) element.removeAttribute('inert');
      if (before?.isConnected && before !== document.body && !before.closest('[inert]')) {
        before.focus();
        return;
      }
      const main = document.querySelector<HTMLElement>('main');
      if (main) {
        if (!main.hasAttribute('tabindex')) main.tabIndex = -1;
        main.focus({preventScroll: true});
      }
    };
  }, []);

  // Tab and Shift+Tab go round the dialog's own controls; Escape does not put the alarm away.
  const onKeyDown = (event: React.KeyboardEvent) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      return;
    }
    if (event.key !== 'Tab' || !dialog.current) return;
    const controls = [...dialog.current.querySelectorAll<HTMLElement>(FOCUSABLE)];
    if (controls.length === 0) return;
    const at = controls.indexOf(document.activeElement as HTMLElement);
    const next = (at + (event.shiftKey ? controls.length - 1 : 1)) % controls.length;
    event.preventDefault();
    (controls[at < 0 ? 0 : next] as HTMLElement).focus();
  };

  return (
    <div
      ref={dialog}
      role="alertdialog"
      aria-modal="true"
      aria-label={OVERLAY_TITLE}
      aria-describedby="flood-overlay-what"
      className="flood-overlay"
      onKeyDown={onKeyDown}
    >
      <p aria-hidden="true">{OVERLAY_ICONS}</p>
      <h2>{OVERLAY_TITLE}</h2>
      <div id="flood-overlay-what">
        <ul aria-label="Sensors">
          {view.floods.length === 0 ? <li>{DRY_AGAIN}</li> : null}
          {view.floods.map((flood) => (
            <li key={flood.key}>{floodLine(flood.name, flood.since)}</li>
          ))}
        </ul>
        <ul aria-label="Valves">
          {closeLines(view, devices).map((line) => (
            <li key={line}>{line}</li>
          ))}
        </ul>
      </div>
      <button ref={button} type="button" className="btn-primary" onClick={acknowledgeFlood}>
        {ACKNOWLEDGE}
      </button>
    </div>
  );
}
