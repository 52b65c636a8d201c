// The router panel's cellular section: the APN with its presets and read-back, the data plan and the
// data use.

import {useState} from 'react';
import {asRecord} from '../../base/json';
import {LimitNote, TEXT_LIMITS} from '../../ui/LimitNote';
import {callCloud, idTokenOf, type RouterCloudOptions, vesselDeviceQuery, vesselOf} from '../cloud_calls';
import type {ApnAuth, ApnConfig} from '../drivers/driver';
import {routerVessel, type VesselDevice} from '../vessel_access';
import {APN_PRESETS} from './apn_presets';
import {capture, LoadingSection, type PanelTools} from './PanelSection';
import {
  apnReadBack,
  dataPlanFields,
  modemDataMb,
  readWanUsage,
  topTalkerText,
  usageText,
  type WanUsage,
} from './readings';
import {CELLULAR_TEXTS} from './texts';

const APN_AUTHS: readonly ApnAuth[] = ['NONE', 'PAP', 'CHAP', 'PAP/CHAP'];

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
  const [talker, setTalker] = useState<string | null>(null);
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
        // Who is using the data, when one client takes most of it.
        const clients = driver.readClients ? await driver.readClients(connection).catch(() => []) : [];
        setTalker(topTalkerText(clients, routerVessel().devices()));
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
        <input
          maxLength={TEXT_LIMITS.apn}
          value={apn.apn ?? ''}
          onChange={(event) => setApn({...apn, apn: event.target.value})}
        />
      </label>
      <LimitNote length={(apn.apn ?? '').length} max={TEXT_LIMITS.apn} />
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
            <input
              maxLength={TEXT_LIMITS.username}
              value={apn.username ?? ''}
              onChange={(event) => setApn({...apn, username: event.target.value})}
            />
          </label>
          <LimitNote length={(apn.username ?? '').length} max={TEXT_LIMITS.username} />
          <label>
            Password
            <input
              maxLength={TEXT_LIMITS.password}
              type="password"
              value={apn.password ?? ''}
              onChange={(event) => setApn({...apn, password: event.target.value})}
            />
          </label>
          <LimitNote length={(apn.password ?? '').length} max={TEXT_LIMITS.password} />
        </>
      )}
      <label>
        SIM PIN (only if locked)
        <input
          maxLength={TEXT_LIMITS.pin}
          value={apn.pinCode ?? ''}
          onChange={(event) => setApn({...apn, pinCode: event.target.value})}
        />
      </label>
      <LimitNote length={(apn.pinCode ?? '').length} max={TEXT_LIMITS.pin} />
      <p>Applied with the APN.</p>
      <button type="button" disabled={tools.locked || !device.id} onClick={apply}>
        Apply APN
      </button>
      <button type="button" disabled={tools.locked} onClick={() => void autoDetect()}>
        ✨ Auto-detect carrier
      </button>
      {modemMb !== null && <p>{CELLULAR_TEXTS.since(modemMb)}</p>}
      {usage && <p>{usage}</p>}
      {talker && <p>{talker}</p>}
      <label>
        Data plan (GB per month)
        <input maxLength={TEXT_LIMITS.figure} value={planGb} onChange={(event) => setPlanGb(event.target.value)} />
      </label>
      <LimitNote length={planGb.length} max={TEXT_LIMITS.figure} />
      <label>
        resets on day
        <input maxLength={TEXT_LIMITS.figure} value={planDay} onChange={(event) => setPlanDay(event.target.value)} />
      </label>
      <LimitNote length={planDay.length} max={TEXT_LIMITS.figure} />
      <p>{CELLULAR_TEXTS.planHelp}</p>
      <button type="button" disabled={tools.locked} onClick={savePlan}>
        Save data plan
      </button>
    </LoadingSection>
  );
}
