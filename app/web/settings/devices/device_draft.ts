// Drafts of a device's record fields in its panel, and the short "✓ Saved" mark after a quick
// change; the one busy flag and the result lines of the open panel's device operations.

import {useCallback, useEffect, useRef, useState} from 'react';
import {messageOf} from '../../base/errors';
import type {JsonRecord} from '../../base/json';
import {updateDevice, type VesselDevice} from '../../vessel/vehicle_manager';

export interface DeviceDraft {
  value: (field: string) => unknown;
  set: (field: string, value: unknown) => void;
  dirty: boolean;
  saved: boolean;
  save: () => void;
  discard: () => void;
}

/**
 * A draft over one device's fields: a field set back to the record's value leaves the draft;
 * saving writes only the drafted fields (which announces the change, so the list is read again).
 */
export function useDeviceDraft(device: VesselDevice): DeviceDraft {
  const [draft, setDraft] = useState<{id: string; fields: JsonRecord; saved: boolean}>({
    id: device.id,
    fields: {},
    saved: false,
  });
  // A different device starts afresh.
  const current = draft.id === device.id ? draft : {id: device.id, fields: {}, saved: false};
  const dirty = Object.keys(current.fields).length > 0;
  return {
    value: (field) => (field in current.fields ? current.fields[field] : device[field]),
    set: (field, value) => {
      const fields = {...current.fields};
      // An absent field and an empty one read the same in a text field.
      if (value === device[field] || (value === '' && device[field] === undefined)) delete fields[field];
      else fields[field] = value as JsonRecord[string];
      setDraft({id: device.id, fields, saved: false});
    },
    dirty,
    saved: current.saved,
    save: () => {
      if (!dirty) return;
      updateDevice(device.id, current.fields);
      setDraft({id: device.id, fields: {}, saved: true});
    },
    discard: () => setDraft({id: device.id, fields: {}, saved: false}),
  };
}

/** A "✓ Saved" mark shown for `ms` after each `flash`. */
export function useSavedFlash(ms = 1800): {shown: boolean; flash: () => void} {
  const [shown, setShown] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );
  const flash = useCallback(() => {
    if (timer.current) clearTimeout(timer.current);
    setShown(true);
    timer.current = setTimeout(() => setShown(false), ms);
  }, [ms]);
  return {shown, flash};
}

export interface PanelOps {
  busy: boolean;
  /** The result line of one operation of one device, if any. */
  message: (deviceId: string, key: string) => string | null;
  /** Runs one operation unless another runs; its progress and final line stand under its device. */
  run: (deviceId: string, key: string, work: (say: (text: string) => void) => Promise<string>) => Promise<void>;
  clear: () => void;
}

/** One busy flag for the whole list, so a panel's device calls never overlap. */
export function usePanelOps(): PanelOps {
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const [lines, setLines] = useState<Record<string, string>>({});
  const say = (deviceId: string, key: string) => (text: string) =>
    setLines((shown) => ({...shown, [`${deviceId}\n${key}`]: text}));
  return {
    busy,
    message: (deviceId, key) => lines[`${deviceId}\n${key}`] ?? null,
    run: async (deviceId, key, work) => {
      if (running.current) return;
      running.current = true;
      setBusy(true);
      const line = say(deviceId, key);
      try {
        line(await work(line));
      } catch (reason) {
        line(`✗ ${messageOf(reason, 'failed')}`);
      } finally {
        running.current = false;
        setBusy(false);
      }
    },
    clear: () => setLines({}),
  };
}
