// An alarm engine for a host that is a view (the valve cards): made when the view mounts, disposed
// when it goes, re-rendering the view when the latch or the settings change. Null before mount.

import {useEffect, useRef, useState, useSyncExternalStore} from 'react';

import {type AlarmEngine, type AlarmLog, createAlarmEngine} from './alarm_engine';

const noEngine = () => () => {};

export function useAlarmEngine(log: AlarmLog, defaultCategory: string): AlarmEngine | null {
  const latestLog = useRef(log);
  useEffect(() => {
    latestLog.current = log;
  });
  const [engine, setEngine] = useState<AlarmEngine | null>(null);
  useEffect(() => {
    const made = createAlarmEngine({log: (type, message) => latestLog.current(type, message), defaultCategory});
    setEngine(made);
    return () => {
      made.dispose();
      setEngine(null);
    };
  }, [defaultCategory]);
  // The latch and the repeat setting, so that the view re-renders when either changes.
  useSyncExternalStore(engine ? engine.subscribe : noEngine, () =>
    engine ? `${engine.activeAlarmSound}|${engine.alarmRepeatInterval}` : '',
  );
  return engine;
}
