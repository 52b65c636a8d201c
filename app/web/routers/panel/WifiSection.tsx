// The router panel's Wi-Fi section: its networks, channel and transmit power.

import {useState} from 'react';
import {LimitNote, TEXT_LIMITS} from '../../ui/LimitNote';

import type {WifiChange, WifiNetwork, WifiRadio} from '../drivers/driver';
import {capture, LoadingSection, type PanelTools} from './PanelSection';
import {txPowerChange, txPowerChoices, wifiChangeWarning} from './readings';
import {WIFI_TEXTS} from './texts';

interface NetworkEdit {
  ssid: string;
  key: string;
  enabled: boolean;
  hidden: boolean;
}

export function WifiSection({tools}: {tools: PanelTools}) {
  const [radios, setRadios] = useState<WifiRadio[]>([]);
  const [edits, setEdits] = useState<Record<string, NetworkEdit>>({});
  const [channels, setChannels] = useState<Record<string, number>>({});
  const [powers, setPowers] = useState<Record<string, string>>({});
  const load = () =>
    tools.run(
      async ({driver, connection}) => (driver.readWifi ? driver.readWifi(connection) : []),
      (read) => {
        setRadios(read);
        setEdits({});
        capture(tools, {wifi: read});
        return null;
      },
    );
  const edited = (network: WifiNetwork): NetworkEdit =>
    edits[network.iface] ?? {ssid: network.ssid, key: '', enabled: network.enabled, hidden: network.hidden};
  const edit = (network: WifiNetwork, change: Partial<NetworkEdit>) =>
    setEdits({...edits, [network.iface]: {...edited(network), ...change}});

  const send = (change: WifiChange, network: WifiNetwork | null) =>
    tools.run(
      async ({driver, connection}) => {
        await driver.writeWifi?.(connection, change);
        await tools.wait(2000);
        return driver.readWifi ? await driver.readWifi(connection).catch(() => null) : null;
      },
      (read) => {
        if (read) {
          setRadios(read);
          setEdits({});
          return {text: WIFI_TEXTS.updated, ok: true};
        }
        return network && !network.guest
          ? {text: WIFI_TEXTS.sentMain, ok: true}
          : {text: WIFI_TEXTS.sentOther, ok: false};
      },
    );

  const apply = (network: WifiNetwork) => {
    const next = edited(network);
    if (next.key !== '' && [...next.key].length < 8) return tools.show({text: WIFI_TEXTS.shortKey, ok: false});
    const change: WifiChange = {iface: network.iface};
    const name = next.ssid.trim() !== '' && next.ssid !== network.ssid;
    if (name) change.ssid = next.ssid;
    if (next.key !== '') change.key = next.key;
    if (next.enabled !== network.enabled) change.enabled = next.enabled;
    if (next.hidden !== network.hidden) change.hidden = next.hidden;
    if (Object.keys(change).length === 1) return;
    const warning = wifiChangeWarning(network, {name, password: next.key !== ''});
    if (warning) tools.confirm(warning, 'Change it', () => send(change, network));
    else void send(change, network);
  };

  // Only a power the radio reports as a number (dBm) or a level name can be shown and changed.
  const reportedPower = (radio: WifiRadio) =>
    typeof radio.txpower === 'number' || (typeof radio.txpower === 'string' && radio.txpower !== '')
      ? radio.txpower
      : null;
  const applyPower = (radio: WifiRadio, current: number | string) => {
    const change = txPowerChange(powers[radio.device] ?? String(current), current);
    if ('problem' in change) return tools.show({text: change.problem, ok: false});
    void send({device: radio.device, txpower: change.txpower}, null);
  };

  return (
    <LoadingSection
      title={radios[0]?.networks[0] ? `Wi-Fi — ${radios[0].networks[0].ssid}` : 'Wi-Fi'}
      onFirstOpen={load}
    >
      {radios.map((radio) => (
        <div key={radio.device}>
          <h4>{radio.band ? `${radio.band} band` : radio.device}</h4>
          <label>
            {`Channel of ${radio.band ?? radio.device}`}
            <select
              value={channels[radio.device] ?? radio.channel ?? 0}
              onChange={(event) => setChannels({...channels, [radio.device]: Number(event.target.value)})}
            >
              <option value={0}>Auto</option>
              {radio.channels.map((channel) => (
                <option key={channel} value={channel}>
                  {channel}
                </option>
              ))}
            </select>
          </label>
          {channels[radio.device] !== undefined && channels[radio.device] !== (radio.channel ?? 0) && (
            <button
              type="button"
              disabled={tools.locked}
              onClick={() => void send({device: radio.device, channel: channels[radio.device]}, null)}
            >
              Apply channel
            </button>
          )}
          {reportedPower(radio) !== null && (
            <TransmitPower
              radio={radio}
              current={reportedPower(radio) as number | string}
              entered={powers[radio.device] ?? String(reportedPower(radio))}
              onEnter={(value) => setPowers({...powers, [radio.device]: value})}
              onApply={() => applyPower(radio, reportedPower(radio) as number | string)}
              locked={tools.locked}
            />
          )}
          {radio.networks.map((network) => {
            const next = edited(network);
            return (
              <div key={network.iface}>
                <p>{network.guest ? 'Guest network' : 'Main network'}</p>
                <label>
                  <input
                    type="checkbox"
                    checked={next.enabled}
                    onChange={(e) => edit(network, {enabled: e.target.checked})}
                  />
                  On
                </label>
                <label>
                  <input
                    type="checkbox"
                    checked={next.hidden}
                    onChange={(e) => edit(network, {hidden: e.target.checked})}
                  />
                  Hidden
                </label>
                <input
                  maxLength={TEXT_LIMITS.ssid}
                  aria-label={`Name of ${network.ssid}`}
                  value={next.ssid}
                  onChange={(event) => edit(network, {ssid: event.target.value})}
                />
                <LimitNote length={next.ssid.length} max={TEXT_LIMITS.ssid} />
                <input
                  maxLength={TEXT_LIMITS.wifiKey}
                  type="password"
                  aria-label={`New password for ${network.ssid}`}
                  placeholder="New password (leave blank)"
                  value={next.key}
                  onChange={(event) => edit(network, {key: event.target.value})}
                />
                <LimitNote length={next.key.length} max={TEXT_LIMITS.wifiKey} />
                <button type="button" disabled={tools.locked} onClick={() => apply(network)}>
                  {`Apply to ${network.ssid}`}
                </button>
              </div>
            );
          })}
        </div>
      ))}
    </LoadingSection>
  );
}

/** A radio's transmit power: whole dBm when it reports a number, else the level names it uses. */
function TransmitPower({
  radio,
  current,
  entered,
  onEnter,
  onApply,
  locked,
}: {
  radio: WifiRadio;
  current: number | string;
  entered: string;
  onEnter: (value: string) => void;
  onApply: () => void;
  locked: boolean;
}) {
  const name = radio.band ?? radio.device;
  return (
    <>
      {typeof current === 'number' ? (
        <>
          <label>
            {`Transmit power of ${name} (dBm)`}
            <input
              inputMode="numeric"
              maxLength={TEXT_LIMITS.figure}
              value={entered}
              onChange={(event) => onEnter(event.target.value)}
            />
          </label>
          <LimitNote length={entered.length} max={TEXT_LIMITS.figure} />
        </>
      ) : (
        <label>
          {`Transmit power of ${name}`}
          <select value={entered} onChange={(event) => onEnter(event.target.value)}>
            {txPowerChoices(current).map((level) => (
              <option key={level.value} value={level.value}>
                {level.label}
              </option>
            ))}
          </select>
        </label>
      )}
      {entered.trim() !== String(current) && (
        <button type="button" disabled={locked} onClick={onApply}>
          Apply transmit power
        </button>
      )}
    </>
  );
}
