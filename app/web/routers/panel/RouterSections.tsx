// The router panel's sections that read the router when first opened and change it through its
// driver: cellular, network, connected devices, Wi-Fi (networks, channel and transmit power), and
// routing the vessel's sensors through the router's relay. Each read is captured into the router's
// backup.

import {type ReactNode, useState} from 'react';

import {asRecord} from '../../base/json';
import {hubLitePort} from '../agent/agent_port';
import {captureRouterBackup} from '../backup/router_backup';
import {callCloud, idTokenOf, type RouterCloudOptions, vesselDeviceQuery, vesselOf} from '../cloud_calls';
import type {ApnAuth, ApnConfig, LanConfig, RouterClient, WifiChange, WifiNetwork, WifiRadio} from '../drivers/driver';
import {routerVessel, type VesselDevice} from '../vessel_access';
import {APN_PRESETS} from './apn_presets';
import {
  apnReadBack,
  blockWarning,
  clientRows,
  dataPlanFields,
  missingDevices,
  modemDataMb,
  readWanUsage,
  strandedDevices,
  txPowerChange,
  txPowerChoices,
  usageText,
  type WanUsage,
  wifiChangeWarning,
} from './readings';
import {routerRelayUrl, routeSensors} from './sensor_routing';
import {CELLULAR_TEXTS, CLIENT_TEXTS, NETWORK_TEXTS, SENSOR_ROUTING_TEXTS, WIFI_TEXTS} from './texts';
import type {RouterActionContext} from './with_router';

type Line = {text: string; ok: boolean} | null;

const APN_AUTHS: readonly ApnAuth[] = ['NONE', 'PAP', 'CHAP', 'PAP/CHAP'];

export interface PanelTools {
  device: VesselDevice;
  busy: boolean;
  /** Busy, or the member may not change the router. */
  locked: boolean;
  run<T>(
    action: (context: RouterActionContext) => Promise<T>,
    done: (value: T) => Line,
    fallback?: string,
  ): Promise<void>;
  confirm(content: ReactNode, yes: string, run: () => Promise<void>): void;
  show(line: Line): void;
  options: RouterCloudOptions;
  /** Waits before a read-back (the router applies a change first). */
  wait(ms: number): Promise<void>;
}

/** A section that reads the router the first time it is opened. */
function LoadingSection({title, onFirstOpen, children}: {title: string; onFirstOpen: () => void; children: ReactNode}) {
  const [opened, setOpened] = useState(false);
  return (
    <details
      className="router-section"
      onToggle={(event) => {
        if ((event.currentTarget as HTMLDetailsElement).open && !opened) {
          setOpened(true);
          onFirstOpen();
        }
      }}
    >
      <summary>{title}</summary>
      {children}
    </details>
  );
}

const capture = (tools: PanelTools, part: Record<string, unknown>) =>
  void captureRouterBackup(
    {
      deviceId: tools.device.id,
      vendor: tools.device.netVendor,
      model: tools.device.netModel,
      firmware: tools.device.netFirmware,
      ...part,
    },
    Date.now(),
    tools.options,
  );

async function readUsage(device: VesselDevice, options: RouterCloudOptions): Promise<WanUsage | null> {
  const vid = vesselOf(options);
  const token = vid === null ? null : await idTokenOf(options);
  if (vid === null || !token) return null;
  try {
    const reply = await callCloud(`/api/wanusage${vesselDeviceQuery(vid, device.id)}`, {method: 'GET', token}, options);
    return reply.ok ? readWanUsage(asRecord(reply.body)) : null;
  } catch {
    return null;
  }
}

export function CellularSection({tools}: {tools: PanelTools}) {
  const {device} = tools;
  const [apn, setApn] = useState<ApnConfig>({});
  const [usage, setUsage] = useState<string | null>(null);
  const [modemMb, setModemMb] = useState<number | null>(null);
  const [planGb, setPlanGb] = useState(
    typeof device.netDataLimitMb === 'number' ? String(Math.round((device.netDataLimitMb / 1024) * 100) / 100) : '',
  );
  const [planDay, setPlanDay] = useState(
    typeof device.netDataCycleDay === 'number' ? String(device.netDataCycleDay) : '',
  );
  const load = () => {
    void readUsage(device, tools.options).then((read) => setUsage(usageText(read)));
    void tools.run(
      async ({driver, connection}) => {
        const modem = driver.readModem ? await driver.readModem(connection).catch(() => null) : null;
        if (modem) setModemMb(modemDataMb(modem.txBytes, modem.rxBytes));
        return driver.readApn ? driver.readApn(connection) : null;
      },
      (read) => {
        if (read === null) return null;
        setApn(read);
        capture(tools, {apn: read});
        return {text: CELLULAR_TEXTS.apnLoaded, ok: true};
      },
    );
  };
  const apply = () =>
    tools.confirm(CELLULAR_TEXTS.applyWarning, 'Apply', () =>
      tools.run(
        async ({driver, connection}) => {
          await driver.writeApn?.(connection, apn);
          await tools.wait(3000);
          const read = driver.readApn ? await driver.readApn(connection).catch(() => null) : null;
          return read?.apn ?? null;
        },
        (read) => apnReadBack(apn.apn ?? '', read),
      ),
    );
  const autoDetect = () =>
    tools.run(
      async ({driver, connection}) => driver.autoConnectModem?.(connection),
      () => ({text: CELLULAR_TEXTS.autoDetect, ok: true}),
    );
  const savePlan = () => {
    const fields = dataPlanFields(
      planGb.trim() === '' ? null : Number(planGb),
      planDay.trim() === '' ? null : Number(planDay),
    );
    routerVessel().updateDevice(device.id, fields);
    tools.show({text: 'Data plan saved.', ok: true});
  };
  return (
    <LoadingSection title="Cellular" onFirstOpen={load}>
      <label>
        Preset
        <select
          value=""
          onChange={(event) => {
            const preset = APN_PRESETS.find((p) => p.label === event.target.value);
            if (preset) setApn({...apn, ...preset.apn});
          }}
        >
          <option value="">Choose a preset…</option>
          {APN_PRESETS.map((preset) => (
            <option key={preset.label} value={preset.label}>
              {preset.label}
            </option>
          ))}
        </select>
      </label>
      <p>{CELLULAR_TEXTS.presetNote}</p>
      <label>
        APN
        <input value={apn.apn ?? ''} onChange={(event) => setApn({...apn, apn: event.target.value})} />
      </label>
      <label>
        Authentication
        <select value={apn.auth ?? 'NONE'} onChange={(event) => setApn({...apn, auth: event.target.value as ApnAuth})}>
          {APN_AUTHS.map((auth) => (
            <option key={auth} value={auth}>
              {auth}
            </option>
          ))}
        </select>
      </label>
      {apn.auth && apn.auth !== 'NONE' && (
        <>
          <label>
            User
            <input value={apn.username ?? ''} onChange={(event) => setApn({...apn, username: event.target.value})} />
          </label>
          <label>
            Password
            <input
              type="password"
              value={apn.password ?? ''}
              onChange={(event) => setApn({...apn, password: event.target.value})}
            />
          </label>
        </>
      )}
      <label>
        SIM PIN (only if locked)
        <input value={apn.pinCode ?? ''} onChange={(event) => setApn({...apn, pinCode: event.target.value})} />
      </label>
      <p>Applied with the APN.</p>
      <button type="button" disabled={tools.locked || !device.id} onClick={apply}>
        Apply APN
      </button>
      <button type="button" disabled={tools.locked} onClick={() => void autoDetect()}>
        ✨ Auto-detect carrier
      </button>
      {modemMb !== null && <p>{CELLULAR_TEXTS.since(modemMb)}</p>}
      {usage && <p>{usage}</p>}
      <label>
        Data plan (GB per month)
        <input value={planGb} onChange={(event) => setPlanGb(event.target.value)} />
      </label>
      <label>
        resets on day
        <input value={planDay} onChange={(event) => setPlanDay(event.target.value)} />
      </label>
      <p>{CELLULAR_TEXTS.planHelp}</p>
      <button type="button" disabled={tools.locked} onClick={savePlan}>
        Save data plan
      </button>
    </LoadingSection>
  );
}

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
    <label>
      {label}
      <input value={form[key] ?? ''} onChange={(event) => setForm({...form, [key]: event.target.value})} />
    </label>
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

export function ClientsSection({tools}: {tools: PanelTools}) {
  const [clients, setClients] = useState<RouterClient[] | null>(null);
  const devices = routerVessel().devices();
  const load = () =>
    tools.run(
      async ({driver, connection}) => (driver.readClients ? driver.readClients(connection) : []),
      (read) => {
        setClients(read);
        return null;
      },
    );
  const block = (client: RouterClient, blocked: boolean) => {
    const act = () =>
      tools.run(
        async ({driver, connection}) => {
          await driver.blockClient?.(connection, client.mac, blocked);
          return driver.readClients ? driver.readClients(connection) : [];
        },
        (read) => {
          setClients(read);
          return {text: blocked ? CLIENT_TEXTS.blocked : CLIENT_TEXTS.unblocked, ok: true};
        },
      );
    if (blocked) tools.confirm(blockWarning(client, devices), 'Block', act);
    else void act();
  };
  const online = (clients ?? []).filter((c) => c.online).length;
  const title = clients === null ? 'Connected devices' : `Connected devices — ${CLIENT_TEXTS.connected(online)}`;
  const missing = clients === null ? [] : missingDevices(clients, devices);
  return (
    <LoadingSection title={title} onFirstOpen={load}>
      <ul>
        {clientRows(clients ?? [], devices).map(({client, label}) => (
          <li key={client.mac}>
            {`${label}${client.online ? '' : ' (offline)'}`}
            <button type="button" disabled={tools.locked} onClick={() => block(client, !client.blocked)}>
              {client.blocked ? `Unblock ${label}` : `Block ${label}`}
            </button>
          </li>
        ))}
      </ul>
      {missing.length > 0 && (
        <>
          <p>Not on this network right now:</p>
          <ul>
            {missing.map((device) => (
              <li key={device.id}>{`${device.name || device.id} — ${device.localIp}`}</li>
            ))}
          </ul>
        </>
      )}
    </LoadingSection>
  );
}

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
                  aria-label={`Name of ${network.ssid}`}
                  value={next.ssid}
                  onChange={(event) => edit(network, {ssid: event.target.value})}
                />
                <input
                  type="password"
                  aria-label={`New password for ${network.ssid}`}
                  placeholder="New password (leave blank)"
                  value={next.key}
                  onChange={(event) => edit(network, {key: event.target.value})}
                />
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
        <label>
          {`Transmit power of ${name} (dBm)`}
          <input inputMode="numeric" value={entered} onChange={(event) => onEnter(event.target.value)} />
        </label>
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

export function SensorRoutingSection({tools}: {tools: PanelTools}) {
  const route = (toRouter: boolean) =>
    tools.confirm(
      toRouter ? SENSOR_ROUTING_TEXTS.confirmRouter : SENSOR_ROUTING_TEXTS.confirmCloud,
      'Yes',
      async () => {
        const host = (tools.device.netHost ?? '').trim();
        const target = toRouter
          ? ({kind: 'router', url: routerRelayUrl(host, await hubLitePort(host))} as const)
          : ({kind: 'cloud'} as const);
        tools.show(await routeSensors(target));
      },
    );
  return (
    <details className="router-section">
      <summary>{SENSOR_ROUTING_TEXTS.title}</summary>
      <button type="button" disabled={tools.locked} onClick={() => route(true)}>
        {SENSOR_ROUTING_TEXTS.toRouter}
      </button>
      <button type="button" disabled={tools.locked} onClick={() => route(false)}>
        {SENSOR_ROUTING_TEXTS.toCloud}
      </button>
    </details>
  );
}
