// The router panel's network section: the LAN address, and the devices a move would strand.

import {type ReactNode, useState} from 'react';
import {LimitNote, TEXT_LIMITS} from '../../ui/LimitNote';

import type {LanConfig} from '../drivers/driver';
import {routerVessel} from '../vessel_access';
import {capture, LoadingSection, type PanelTools} from './PanelSection';
import {strandedDevices} from './readings';
import {NETWORK_TEXTS} from './texts';

export function NetworkSection({tools, children}: {tools: PanelTools; children?: ReactNode}) {
  const [lan, setLan] = useState<LanConfig | null>(null);
  const [form, setForm] = useState<LanConfig>({ip: '', netmask: ''});
  const [mode, setMode] = useState<string | null>(null);
  const load = () =>
    tools.run(
      async ({driver, connection}) => {
        const read = driver.readLan ? await driver.readLan(connection) : null;
        const netMode = driver.readNetMode ? await driver.readNetMode(connection).catch(() => null) : null;
        return {read, netMode};
      },
      ({read, netMode}) => {
        setLan(read);
        if (read) {
          setForm(read);
          capture(tools, {lan: read});
        }
        setMode(netMode);
        return {text: NETWORK_TEXTS.loaded, ok: true};
      },
    );
  const changed =
    lan !== null &&
    (form.ip !== lan.ip ||
      form.netmask !== lan.netmask ||
      form.dhcpStart !== lan.dhcpStart ||
      form.dhcpEnd !== lan.dhcpEnd);
  const move = () => {
    if (lan === null) return;
    const stranded = strandedDevices(routerVessel().devices(), tools.device.id, lan, form);
    const next = form.ip.trim();
    tools.confirm(
      <>
        <p>
          {NETWORK_TEXTS.moveLead}
          <strong>{NETWORK_TEXTS.moveBold}</strong>
          {NETWORK_TEXTS.moveRest}
        </p>
        {stranded.length > 0 && (
          <>
            <p>{NETWORK_TEXTS.strandedLead}</p>
            <ul>
              {stranded.map((d) => (
                <li key={d.ip}>{`${d.name} — ${d.ip}`}</li>
              ))}
            </ul>
          </>
        )}
      </>,
      NETWORK_TEXTS.moveButton(next),
      () =>
        tools.run(
          async ({driver, connection}) => driver.writeLan?.(connection, {...form, ip: next}),
          () => {
            routerVessel().updateDevice(tools.device.id, {netHost: next});
            return {text: NETWORK_TEXTS.moved(next), ok: true};
          },
        ),
    );
  };
  const field = (key: keyof LanConfig, label: string) => (
    <>
      <label>
        {label}
        <input
          maxLength={TEXT_LIMITS.host}
          value={form[key] ?? ''}
          onChange={(event) => setForm({...form, [key]: event.target.value})}
        />
      </label>
      <LimitNote length={(form[key] ?? '').length} max={TEXT_LIMITS.host} />
    </>
  );
  return (
    <LoadingSection title="Network" onFirstOpen={load}>
      <p>{NETWORK_TEXTS.blurb}</p>
      {mode && <p>Router mode: {mode}</p>}
      {field('ip', 'Router IP')}
      {field('netmask', 'Netmask')}
      {field('dhcpStart', 'DHCP pool start')}
      {field('dhcpEnd', 'DHCP pool end')}
      {changed && (
        <button type="button" disabled={tools.locked} onClick={move}>
          Apply LAN change…
        </button>
      )}
      {children}
    </LoadingSection>
  );
}
