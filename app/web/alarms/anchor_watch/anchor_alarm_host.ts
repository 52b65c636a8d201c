// The anchor watch's alarm host, one per app session: it judges every new vessel position against
// the armed rings, raises the drag alarm (siren latched, banner row, notification), the heads-up
// beep of the warning ring and the recovery line, and once a minute checks that the position feed
// is alive. The judgement lives only here, so alarms never depend on which screen is open.

import type {VesselLocation} from '../../base/events';
import {isDesktopShell} from '../../platform/hosts';
import {vesselValue} from '../../vessel/config_keys';
import {keyWriter, writerName} from '../../vessel/key_writers';
import {readVesselLocation} from '../../vessel/location';
import {formatTime} from '../../vessel/time';
import {readActiveVehicleId} from '../../vessel/vessel_keys';
import {latestHeartbeat} from '../live_feed/heartbeat';
import {removeLocationHolder} from '../presence/location_holders';
import {readZoneConfig} from '../presence/zone_config';
import {appendEventLog, watchLogId} from '../watch_alarms/event_log';
import {
  activeWatchAlarms,
  isWatchAlarmSilenced,
  setWatchAlarm,
  type WatchAlarmKind,
} from '../watch_alarms/watch_alarms';
import {startWatchHost, type Watch, type WatchHostOptions, type WatchTools} from '../watch_alarms/watch_host';

const hasWatchAlarm = (kind: WatchAlarmKind) => activeWatchAlarms().some((alarm) => alarm.kind === kind);

import {type AnchorConfig, readAnchorConfig, watchSignature} from './anchor_config';
import {followsSource, forgetJudged, readJudged, writeJudged} from './anchor_judged';
import {type AnchorRings, INITIAL_RING, stepAnchor, watchFeedState} from './anchor_judgement';
import {appendAnchorTrack} from './anchor_track';
import {ANCHOR_STALE_MS} from './stale_fix';
import {
  ANCHOR_TITLE,
  BACKGROUND_WARNING,
  DISARMED,
  disarmedBy,
  dragMessage,
  FEED_LOST_TITLE,
  feedLostBody,
  HOUR_MINUTE,
  holdingMessage,
  REDROPPED,
  SILENCED_DRAG_PREFIX,
  unitSystemOf,
  WARN_PREFIX,
  warnMessage,
} from './texts';

export function startAnchorAlarmHost(options: WatchHostOptions = {}) {
  return startWatchHost({kind: 'anchor', category: 'anchor'}, options, anchorWatch);
}

function anchorWatch({engine, log, clock}: WatchTools): Watch {
  let rings: AnchorRings = {alarm: INITIAL_RING, warn: INITIAL_RING};
  let ringsFor: number | null = null;
  let ringsVid = '';
  let feedLost = false;
  let dragSince: number | null = null;
  let lastFix: VesselLocation | null = null;
  let warnedFor: number | null = null;
  let started = false;

  const reset = () => {
    rings = {alarm: INITIAL_RING, warn: INITIAL_RING};
    feedLost = false;
    dragSince = null;
    lastFix = null;
    setWatchAlarm('anchor', null, clock());
    setWatchAlarm('anchor-warn', null, clock());
    engine.setActiveAlarmSound(null);
  };

  const remember = () => {
    if (ringsFor === null || ringsVid === '') return;
    writeJudged({
      vid: ringsVid,
      armedTs: ringsFor,
      alarm: rings.alarm,
      warn: rings.warn,
      dragSince,
      feedLost,
      fix: lastFix,
    });
  };

  /**
   * Picks up the judgement this device kept for the same arming (a reload, or the vessel chosen
   * again): an alarm going on keeps its start and sounds again, and nothing is logged twice.
   */
  const restore = (vid: string, config: AnchorConfig): boolean => {
    const judged = readJudged(vid, config.armedTs);
    if (!judged) return false;
    rings = {alarm: judged.alarm, warn: judged.warn};
    feedLost = judged.feedLost;
    dragSince = judged.dragSince;
    lastFix = judged.fix;
    const unit = unitSystemOf(vesselValue('lt_unit'));
    const now = clock();
    if (rings.alarm.status === 'dragging') {
      setWatchAlarm('anchor', dragMessage(rings.alarm.distanceM, config.radiusM, unit), dragSince ?? now);
      if (!isWatchAlarmSilenced('anchor', now)) engine.setActiveAlarmSound('siren');
    } else if (config.warnRadiusM !== undefined && rings.warn.status === 'dragging') {
      setWatchAlarm('anchor-warn', warnMessage(rings.warn.distanceM, config.warnRadiusM, config.radiusM, unit), now);
    }
    return true;
  };

  // The desktop app watches only while it runs and the computer is awake: a limit of this device,
  // said in the watch's own log as a note, never in a source's log as if the source were at fault.
  const warnOfBackground = (config: AnchorConfig) => {
    if (!isDesktopShell() || warnedFor === config.armedTs) return;
    warnedFor = config.armedTs;
    const vid = readActiveVehicleId();
    if (!vid) return;
    appendEventLog(watchLogId(vid), {ts: clock(), type: 'info', message: BACKGROUND_WARNING});
  };

  // Turned off from another device (after this arming): every device says by whom and when.
  const sayWhoDisarmed = (vid: string, armedTs: number) => {
    const writer = keyWriter(vid, 'lt_anchor_watch');
    if (writer?.cleared && writer.at >= armedTs)
      log('info', disarmedBy(writerName(writer), formatTime(writer.at, HOUR_MINUTE)));
  };

  const evaluate = (fix?: VesselLocation) => {
    const config = readAnchorConfig();
    const vid = readActiveVehicleId();
    if (config) warnOfBackground(config);
    else if (!started || ringsFor !== null) removeLocationHolder('anchor');

    const armedTs = config ? config.armedTs : null;
    // Another arming, or another vessel once started: what was judged belongs to the one before.
    const fresh = armedTs !== ringsFor || (started && vid !== ringsVid);
    if (fresh) {
      const restored = config !== null && restore(vid, config);
      if (!restored) {
        if (rings.alarm.status === 'dragging') log('info', config ? REDROPPED : DISARMED);
        if (!config && started && ringsFor !== null && vid === ringsVid) sayWhoDisarmed(vid, ringsFor);
        reset();
        if (!config) forgetJudged();
      }
      ringsFor = armedTs;
      ringsVid = vid;
      remember();
    }
    ringsVid = vid;
    started = true;
    if (!config) return;
    // A new position comes with its fix; a new arming judges the last one the vessel has. A change
    // of settings alone brings no position, so the same fix is never judged twice.
    const position = fix ?? (fresh ? readVesselLocation() : null);
    // The watch judges the source it names; another source's fix is shown beside it, not judged.
    if (!position || !followsSource(config, position.src)) return;

    const now = clock();
    const unit = unitSystemOf(vesselValue('lt_unit'));
    const step = stepAnchor(rings, config, position);
    const tookFix = step.state.alarm !== rings.alarm;
    rings = step.state;
    if (step.recovered) log('success', holdingMessage(config.radiusM, rings.alarm.distanceM, unit));
    // Only a fix the rings took shows the feed alive: an older one, sent again, does not.
    if (tookFix) {
      feedLost = false;
      lastFix = position;
      appendAnchorTrack(config, position);
    }

    if (step.warnEvaluated) {
      const message =
        config.warnRadiusM === undefined
          ? null
          : warnMessage(rings.warn.distanceM, config.warnRadiusM, config.radiusM, unit);
      if (step.warn && message !== null) {
        setWatchAlarm('anchor-warn', message, now);
        if (!isWatchAlarmSilenced('anchor-warn', now)) {
          engine.playSynthesizedAlarm('beep');
          log('warning', `${WARN_PREFIX}${message}`);
        }
      } else if (rings.warn.status === 'holding') setWatchAlarm('anchor-warn', null, now);
      // Still past the warning ring: the banner's row follows the distance, not its first one.
      else if (message !== null && hasWatchAlarm('anchor-warn')) setWatchAlarm('anchor-warn', message, now);
    } else setWatchAlarm('anchor-warn', null, now);

    const message = dragMessage(rings.alarm.distanceM, config.radiusM, unit);
    if (step.alarm) {
      dragSince = now;
      setWatchAlarm('anchor', message, now);
      if (isWatchAlarmSilenced('anchor', now)) log('danger', `${SILENCED_DRAG_PREFIX}${message}`);
      else {
        engine.playSynthesizedAlarm('siren');
        engine.setActiveAlarmSound('siren');
        engine.triggerAlert(ANCHOR_TITLE, message);
      }
    } else if (rings.alarm.status === 'holding') {
      dragSince = null;
      setWatchAlarm('anchor', null, now);
      engine.setActiveAlarmSound(null);
    } else if (hasWatchAlarm('anchor')) {
      // Still dragging: the alarm sounds once, and the banner's row, shown on every screen, states
      // the distance now (the notification and the log keep the first).
      setWatchAlarm('anchor', message, now);
    }
    if (tookFix || step.alarm || step.recovered) remember();
  };

  const checkFeed = () => {
    const config = readAnchorConfig();
    // A silence of 15 minutes ends: a drag still going on sounds again.
    if (
      config &&
      rings.alarm.status === 'dragging' &&
      hasWatchAlarm('anchor') &&
      engine.activeAlarmSound === null &&
      !isWatchAlarmSilenced('anchor', clock())
    )
      engine.setActiveAlarmSound('siren');
    if (!config || feedLost) return;
    const feed = watchFeedState({
      fixAt: rings.alarm.lastFixTs || null,
      armedTs: config.armedTs,
      heartbeat: latestHeartbeat(),
      signature: watchSignature(config.armedTs, readZoneConfig()?.armedTs ?? null),
      now: clock(),
      staleMs: ANCHOR_STALE_MS,
    });
    if (feed.state !== 'lost') return;
    feedLost = true;
    remember();
    engine.triggerAlert(FEED_LOST_TITLE, feedLostBody(ANCHOR_STALE_MS / 60000));
  };

  return {evaluate, checkFeed};
}
