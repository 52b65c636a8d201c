// The device health check: a scan of one Shelly device or LinkTap valve over the LAN that lists
// findings (password, voltmeter, signal, stale address, firmware, and whether its alerts reach
// the cloud or the hub), each with a severity and, where the app can repair it, a fix.

import {config} from '../../base/config';
import {messageOf} from '../../base/errors';
import {asRecord, type JsonRecord} from '../../base/json';
import {isNativeBuild} from '../../platform/build_flags';
import {unifiedFetch} from '../../platform/lan_fetch';
import {vesselValue} from '../../vessel/config_keys';
import {updateDevice, type VesselDevice} from '../../vessel/vehicle_manager';
import {readActiveVehicleId} from '../../vessel/vessel_keys';
import {cachedDevicePassword, cachedWebhookSecret, vesselWebhookSecret} from '../secrets/vessel_secrets';
import {SIGNAL_LABELS, signalAdvice, signalQuality, wifiSignal} from '../sensors/sensor_metric';
import {sensorReportTarget} from '../shelly/report_target';
import {bindRpc, ensureVoltmeter, type ShellyCall, setDeviceAuth, voltmeterId} from '../shelly/shelly_rpc';
import {HUB_REPORT_PATH, hostOf, readHooks, urlParts, wireCloudWebhooks, wireHubWebhooks} from '../shelly/webhooks';

export type Severity = 'error' | 'warn' | 'info' | 'ok';
export type FixAction = 'set_password' | 'enable_voltmeter' | 'reregister_webhooks';

export interface Finding {
  severity: Severity;
  title: string;
  detail: string;
  fix?: {action: FixAction; label: string};
}

export const SEVERITY_ICONS: Readonly<Record<Severity, string>> = {error: '⛔', warn: '⚠️', info: 'ℹ️', ok: '✅'};

export interface ScanContext {
  webhookBase: string;
  webhookSecret: string;
  signedIn: boolean;
  localDeviceHttp: boolean;
  gatewayId?: string;
  gatewayIp?: string;
}

const text = (value: unknown) => (typeof value === 'string' ? value.trim() : '');
const asleepCapable = (d: JsonRecord) => d.batteryPowered === true || d.role === 'Flood Sensor';

export function valveFindings(device: JsonRecord, context: ScanContext): Finding[] {
  const findings: Finding[] = [];
  if (!text(device.linktapGatewayId) || !text(device.linktapDeviceId)) {
    findings.push({
      severity: 'error',
      title: 'Valve not fully mapped',
      detail: 'Missing gateway or TapLinker ID — events can’t be routed to this vessel. Re-add the valve.',
    });
  }
  if (!context.localDeviceHttp) {
    findings.push({
      severity: 'info',
      title: 'Read-only in the web app',
      detail:
        'The browser has no route to your gateway, so this valve can be watched here but not opened or closed. Use the desktop or mobile app on the boat’s network, or a hub aboard.',
    });
  } else if (!context.gatewayIp) {
    findings.push({
      severity: 'warn',
      title: 'Local gateway address not set',
      detail:
        'The gateway address is the control path — without it, this valve can only be driven by a hub aboard. Live data also falls back to the cloud cache, which updates on valve events, so on the boat it can look delayed or stale. Set or scan the gateway address in the Local Gateway IP field below.',
    });
  } else if (!context.gatewayId) {
    findings.push({
      severity: 'warn',
      title: 'No local gateway ID',
      detail:
        'A gateway IP is set but its ID is missing, so the on-LAN fallback may not resolve. Re-scan the gateway with the Scan button below.',
    });
  }
  if (!context.signedIn) {
    findings.push({
      severity: 'info',
      title: 'Signed out',
      detail: 'Remote (off-LAN) valve state and control relay through the cloud and require sign-in.',
    });
  }
  return findings;
}

export function shellyFindings(
  device: JsonRecord,
  {info, status, hooks}: {info: unknown; status: unknown; hooks: unknown},
  context: ScanContext,
): Finding[] {
  const findings: Finding[] = [];
  const deviceInfo = asRecord(info);
  if (deviceInfo.auth_en === false) {
    findings.push({
      severity: 'warn',
      title: 'No local password set',
      detail: 'Anyone on this network can control the device.',
      fix: {action: 'set_password', label: 'Set vessel password'},
    });
  } else if (deviceInfo.auth_en === true) {
    findings.push({
      severity: 'ok',
      title: 'Local password set',
      detail: 'Device requires authentication on its local API.',
    });
  }
  if (device.role === 'Low Power Sensor' && status) {
    findings.push(
      voltmeterId(status) !== null
        ? {severity: 'ok', title: 'Voltmeter enabled', detail: 'Voltage measurement is active.'}
        : {
            severity: 'error',
            title: 'Voltmeter not enabled',
            detail: 'The 0-30 V voltmeter peripheral is not active, so no voltage is measured.',
            fix: {action: 'enable_voltmeter', label: 'Enable voltmeter (reboots device)'},
          },
    );
  }
  const rssi = wifiSignal(status);
  if (rssi !== null) {
    const sleepy = asleepCapable(device);
    const grade = signalQuality(rssi, {sleepy});
    findings.push({
      severity: grade === 'poor' ? 'warn' : grade === 'marginal' ? 'info' : 'ok',
      title: `${SIGNAL_LABELS[grade]} (${Math.round(rssi)} dBm)`,
      detail: signalAdvice(grade, sleepy),
    });
  }
  const current = text(asRecord(asRecord(status).wifi).sta_ip);
  const stored = text(device.localIp);
  if (current && current !== stored) {
    findings.push({
      severity: 'warn',
      title: 'Stored IP is stale',
      detail: `The app has ${stored} but the device is now at ${current}. It self-heals from cloud telemetry; scanning fixed it for this session.`,
    });
  }
  if (text(device.fwUpdateVersion)) {
    findings.push({
      severity: 'info',
      title: 'Firmware update available',
      detail: `v${text(device.fwUpdateVersion)} is available — use the Firmware section below.`,
    });
  }
  if (!context.signedIn) {
    findings.push({
      severity: 'info',
      title: 'Cloud alert checks skipped',
      detail: 'Sign in to verify this device pushes alerts/telemetry to the cloud.',
    });
    return findings;
  }
  if (hooks === null || hooks === undefined) return findings;
  findings.push(...webhookFindings(device, readHooks(hooks), context));
  return findings;
}

function webhookFindings(device: JsonRecord, hooks: ReturnType<typeof readHooks>, context: ScanContext): Finding[] {
  const cloudHost = hostOf(context.webhookBase) ?? context.webhookBase;
  const relevant = (url: string) => {
    const parts = urlParts(url);
    return parts !== null && (parts.host === cloudHost || parts.path === HUB_REPORT_PATH);
  };
  const urls = hooks.flatMap((h) => h.urls.filter(relevant));
  const hubUrls = urls.filter((u) => urlParts(u)?.path === HUB_REPORT_PATH);
  const cloudUrls = urls.filter((u) => urlParts(u)?.host === cloudHost && urlParts(u)?.path !== HUB_REPORT_PATH);
  const hubLabel = hubUrls[0] ? (hostOf(hubUrls[0]) ?? '') : 'the hub on this network';
  const reregister = (label: string) => ({action: 'reregister_webhooks' as const, label});
  if (urls.length === 0) {
    return [
      {
        severity: 'error',
        title: 'Cloud alerts not registered',
        detail: `No webhook points at ${cloudHost}, so floods/telemetry never reach the cloud.`,
        fix: reregister('Register cloud alerts'),
      },
    ];
  }
  const findings: Finding[] = [];
  if (context.webhookSecret && !urls.some((u) => u.includes('&k='))) {
    findings.push({
      severity: 'error',
      title: 'Webhooks missing the auth secret',
      detail:
        'The hosted worker rejects webhooks without the per-vessel &k= secret (SEC-4) — events are being dropped.',
      fix: reregister('Re-register webhooks'),
    });
  }
  if (!urls.some((u) => u.includes('&ip='))) {
    findings.push({
      severity: 'info',
      title: 'Webhooks predate the LAN-IP tracker',
      detail: 'Hooks lack &ip=, so the cloud can’t follow this device through DHCP changes yet.',
      fix: reregister('Upgrade webhooks'),
    });
  }
  if (device.role === 'Flood Sensor' && !hooks.some((h) => /alarm_off/i.test(h.event) && h.urls.some(relevant))) {
    findings.push({
      severity: 'warn',
      title: 'No flood.alarm_off webhook',
      detail: 'Flood alerts would never clear back to dry in the cloud.',
      fix: reregister('Re-register webhooks'),
    });
  }
  if (!findings.some((f) => f.severity === 'error' && /webhook|cloud/i.test(f.title))) {
    if (hubUrls.length > 0 && cloudUrls.length > 0) {
      findings.push({
        severity: 'ok',
        title: 'Alerts registered at the hub and the cloud',
        detail: `Webhooks point at ${hubLabel}, which closes the valve on a flood even with the internet down, AND at ${cloudHost}, so an alert still goes out if the hub is the thing that is down.`,
      });
    } else if (hubUrls.length > 0) {
      findings.push({
        severity: 'ok',
        title: 'Alerts registered via the hub',
        detail: `Webhooks point at ${hubLabel} only. It closes the valve on a flood, but nothing alerts if the hub itself is down — the next scan aboard restores the cloud hook alongside it.`,
      });
    } else {
      findings.push({severity: 'ok', title: 'Cloud alerts registered', detail: `Webhooks point at ${cloudHost}.`});
    }
  }
  return findings;
}

const quietly = async <T>(work: () => Promise<T>): Promise<T | null> => {
  try {
    return await work();
  } catch {
    return null;
  }
};

export async function scanDevice(device: VesselDevice, host: string, context: ScanContext): Promise<Finding[]> {
  try {
    if (device.type === 'linktap_valve') return await scanValve(device, context);
    if (!context.localDeviceHttp) {
      return [
        {
          severity: 'info',
          title: 'On-device checks skipped',
          detail:
            'The web app can’t reach devices on your local network, so password, sensor, signal, and webhook checks need the desktop or mobile app. Cloud alerts and readings are unaffected.',
        },
        ...shellyFindings(device, {info: null, status: null, hooks: null}, {...context, signedIn: true}).filter(
          (f) => f.title === 'Firmware update available',
        ),
      ];
    }
    if (!host) {
      return [
        {
          severity: 'error',
          title: 'No local address known',
          detail:
            'The app has no IP or mDNS name for this device. Re-provision it, or wait for cloud telemetry to report its address.',
        },
      ];
    }
    const rpc = bindRpc(host, cachedDevicePassword(readActiveVehicleId()));
    const info = await quietly(() => rpc('Shelly.GetDeviceInfo', {}));
    if (info === null) {
      return [
        asleepCapable(device)
          ? {
              severity: 'info',
              title: 'Device is asleep',
              detail: `No response at ${host} — battery sensors deep-sleep between reports. Wake it (press its button) and scan again.`,
            }
          : {
              severity: 'error',
              title: 'Device unreachable',
              detail: `No response at ${host}. Check power and that you’re on the same network.`,
            },
      ];
    }
    const status = await quietly(() => rpc('Shelly.GetStatus', {}));
    const hooks = await quietly(() => rpc('Webhook.List', {}));
    const findings = shellyFindings(device, {info, status, hooks}, context);
    const stale = findings.find((f) => f.title === 'Stored IP is stale');
    const moved = stale ? /now at (\S+?)\.? It self-heals/.exec(stale.detail)?.[1] : undefined;
    if (moved) updateDevice(device.id, {localIp: moved});
    return findings;
  } catch (reason) {
    return [{severity: 'error', title: 'Scan failed', detail: messageOf(reason)}];
  }
}

async function scanValve(device: VesselDevice, context: ScanContext): Promise<Finding[]> {
  const findings = valveFindings(device, context);
  const address = context.gatewayIp ?? '';
  if (!context.localDeviceHttp || !address) return findings;
  try {
    await unifiedFetch(`http://${address}/api.shtml`, {
      method: 'POST',
      headers: {'Content-Type': 'application/json'},
      body: JSON.stringify({cmd: 3, gw_id: context.gatewayId ?? '', dev_id: text(device.linktapDeviceId)}),
    });
    findings.push({
      severity: 'ok',
      title: 'Local gateway reachable',
      detail: `Reached the LinkTap gateway at ${address} — the on-LAN fast path is available.`,
    });
  } catch {
    findings.push({
      severity: 'warn',
      title: 'Local gateway not reachable',
      detail: `Couldn't reach the gateway at ${address}. Cloud control still works; check you're on the boat's network for the faster local path.`,
    });
  }
  return findings;
}

// ---- fixes ----

export const NO_VESSEL_PASSWORD =
  'This vessel has no Device Password yet — set one in Settings → Vessel → Advanced Vessel Settings first.';
export const NO_ACTIVE_VESSEL = 'No active vessel.';

/** Applies a fix; answers whether the device rebooted (a longer wait before the rescan). */
export async function applyFix(
  action: FixAction,
  device: VesselDevice,
  host: string,
  onProgress: (text: string) => void,
): Promise<{rebooted: boolean}> {
  const vid = readActiveVehicleId();
  const password = cachedDevicePassword(vid);
  const rpc: ShellyCall = bindRpc(host, password);
  const shellyId = text(device.shellyDeviceId);
  switch (action) {
    case 'set_password':
      if (!password) throw new Error(NO_VESSEL_PASSWORD);
      onProgress('Setting the vessel password on the device…');
      await setDeviceAuth(host, shellyId, password, password);
      return {rebooted: false};
    case 'enable_voltmeter': {
      onProgress('Enabling the voltmeter — the device reboots to activate it…');
      return {rebooted: (await ensureVoltmeter(rpc, {reboot: true})).rebooted};
    }
    case 'reregister_webhooks': {
      if (!vid) throw new Error(NO_ACTIVE_VESSEL);
      const endpoint = config.cloudApiBase.replace(/\/+$/, '');
      const secret = await vesselWebhookSecret({vid});
      const target = await sensorReportTarget(endpoint, secret);
      onProgress(target.reason);
      const previous = text(device.webhookCloudBase);
      const prior = previous && previous !== endpoint ? previous : undefined;
      if (target.kind === 'hub')
        await wireHubWebhooks(rpc, {hubBase: target.base, cloudBase: endpoint}, vid, shellyId, secret, prior);
      else await wireCloudWebhooks(rpc, endpoint, vid, shellyId, prior, secret);
      updateDevice(device.id, {webhookCloudBase: endpoint});
      return {rebooted: false};
    }
  }
}

/**
 * The scan context of this app: the built-in cloud endpoint, the vessel's cached secret and its
 * LinkTap gateway's id and address.
 */
export function appScanContext(signedIn: boolean): ScanContext {
  return {
    webhookBase: config.cloudApiBase.replace(/\/+$/, ''),
    webhookSecret: cachedWebhookSecret(),
    signedIn,
    localDeviceHttp: isNativeBuild,
    gatewayId: vesselValue('lt_gateway_id').trim(),
    gatewayIp: vesselValue('lt_gateway_ip').trim(),
  };
}
