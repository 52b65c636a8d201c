// The structured bug report ("sw.bugreport.v1") built from the sections the person ticked, and
// the short summary that travels with the ticket. Nothing unreadable fails the report: each value
// falls back instead. Log messages pass through the page's redaction.

import {currentQuietMode} from '../../alarms/engine/quiet_mode';
import {installId} from '../../alarms/presence/location_holders';
import {readEventLog} from '../../alarms/watch_alarms/event_log';
import {APP_VERSION, BUILD_ID} from '../../base/identity';
import type {JsonRecord} from '../../base/json';
import {redact} from '../../base/redaction';
import {screenTrail} from '../../base/screen_trail';
import {localStore} from '../../base/storage';
import {buildTarget} from '../../platform/build_flags';
import {consoleRecords, fetchRecords} from '../../platform/error_capture';
import {isDesktopShell, phonePlatform, processorArchitecture} from '../../platform/hosts';
import {deviceSummary} from '../../settings/diagnostics';
import {getDevices} from '../../vessel/vehicle_manager';
import {readActiveVehicleId} from '../../vessel/vessel_keys';

export interface ReportSections {
  app: boolean;
  errors: boolean;
  vessel: boolean;
}

const safe = <T>(read: () => T, fallback: T): T => {
  try {
    return read();
  } catch {
    return fallback;
  }
};

export const reportPlatform = () => (isDesktopShell() ? 'desktop' : (phonePlatform() ?? 'web'));

function zone(): string {
  return safe(() => Intl.DateTimeFormat().resolvedOptions().timeZone ?? '', '');
}

function notificationPermission(): string {
  return safe(() => (typeof Notification === 'undefined' ? 'unsupported' : Notification.permission), 'unsupported');
}

export function buildBugReport(sections: ReportSections, feedStatus: string, now = Date.now()): JsonRecord {
  const report: JsonRecord = {schema: 'sw.bugreport.v1', generatedAt: new Date(now).toISOString()};
  if (sections.app) {
    report.app = {
      version: APP_VERSION,
      buildSha: BUILD_ID,
      target: buildTarget,
      platform: reportPlatform(),
      arch: processorArchitecture(),
      userAgent: safe(() => navigator.userAgent, ''),
      language: safe(() => navigator.language, ''),
      timeZone: zone(),
      online: safe(() => navigator.onLine !== false, true),
      installId: safe(() => installId(), ''),
      screens: safe(() => screenTrail(), []),
      settings: {
        quietMode: safe(() => currentQuietMode(), 'standard'),
        units: localStore.text('lt_unit') ?? '',
        tempUnit: localStore.text('lt_temp_unit') ?? '',
        timeZone: localStore.text('lt_tz') ?? '',
        notificationPermission: notificationPermission(),
      },
    };
  }
  if (sections.errors)
    report.errors = {console: safe(() => consoleRecords(), []), network: safe(() => fetchRecords(), [])};
  if (sections.vessel) {
    const devices = safe(() => getDevices(), []);
    report.vessel = {
      id: readActiveVehicleId(),
      type: localStore.text('lt_vehicle_type') ?? '',
      role: localStore.text('lt_my_role') ?? '',
      isOwner: localStore.text('lt_is_owner') === '1',
      feedStatus,
      devices: devices.map((device) => ({
        ...deviceSummary(device),
        events: safe(() => readEventLog(device.id), [])
          .slice(0, 10)
          .map((entry) => ({ts: entry.ts, type: entry.type, message: redact(entry.message)})),
      })),
    };
  }
  return report;
}

const cut = (value: unknown, limit: number) => (typeof value === 'string' ? value.slice(0, limit) : null);

/** The ticket's short summary of a report. */
export function ticketSummary(report: JsonRecord, sections: ReportSections): JsonRecord {
  const app = (report.app ?? {}) as JsonRecord;
  const summary: JsonRecord = {
    source: 'app',
    appVersion: APP_VERSION || null,
    platform: reportPlatform().slice(0, 40),
    arch: cut(processorArchitecture(), 40),
  };
  if (sections.app) {
    summary.userAgent = cut(app.userAgent, 400) ?? '';
    summary.timeZone = cut(app.timeZone, 64) ?? '';
    summary.language = cut(app.language, 64) ?? '';
  }
  if (sections.vessel) {
    const vessel = (report.vessel ?? {}) as JsonRecord;
    summary.vehicleId = typeof vessel.id === 'string' && vessel.id !== '' ? vessel.id : null;
    const devices = Array.isArray(vessel.devices) ? (vessel.devices as JsonRecord[]) : [];
    summary.deviceIds = devices.slice(0, 32).map((d) => String(d.id).slice(0, 200));
  }
  return summary;
}
