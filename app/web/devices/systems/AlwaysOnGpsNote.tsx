// The position card's warning when the vessel's always-on router GPS sources have gone without a
// fix: each router's live cloud record, followed while the card shows.

import {useEffect, useMemo, useState} from 'react';

import {asList, asRecord, parseJson} from '../../base/json';
import {useStoredText} from '../../base/use_stored';
import {onFeedSnapshot} from '../../cloud/listeners';
import {DEVICES_KEY} from '../../vessel/config_keys';
import {isDevice} from '../../vessel/vehicle_manager';
import {ACTIVE_VEHICLE_KEY} from '../../vessel/vessel_keys';
import {alwaysOnCheck, alwaysOnSources} from './always_on_gps';

/** A router record's `gpsFix`, on the record or in its `extra` member. */
function gpsFixOf(record: unknown): unknown {
  const doc = asRecord(record);
  return doc.gpsFix !== undefined ? doc.gpsFix : asRecord(doc.extra).gpsFix;
}

export function AlwaysOnGpsNote() {
  const vid = useStoredText(ACTIVE_VEHICLE_KEY) ?? '';
  const devicesText = useStoredText(DEVICES_KEY);
  const sources = useMemo(() => alwaysOnSources(asList(parseJson(devicesText)).filter(isDevice)), [devicesText]);
  const routerIds = useMemo(() => [...new Set(sources.map((s) => s.routerId))].sort().join('\n'), [sources]);
  const [fixes, setFixes] = useState<ReadonlyMap<string, unknown>>(new Map());

  useEffect(() => {
    setFixes(new Map());
    if (!vid || routerIds === '') return;
    const stops = routerIds.split('\n').map((id) =>
      onFeedSnapshot(`vehicles/${vid}/sensorState/${id}`, (snapshot) => {
        const fix = gpsFixOf(snapshot.data());
        setFixes((previous) => new Map(previous).set(id, fix));
      }),
    );
    return () => {
      for (const stop of stops) stop();
    };
  }, [vid, routerIds]);

  const check = alwaysOnCheck(sources, (id) => fixes.get(id));
  if (check.headline === null) return null;
  return (
    <div className="location-gps-check" role="status">
      <p>⚠️ {check.headline}</p>
      {check.lines.map((line, i) => (
        // biome-ignore lint/suspicious/noArrayIndexKey: two sources may carry one name
        <p key={i}>{line}</p>
      ))}
    </div>
  );
}
