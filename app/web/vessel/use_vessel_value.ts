// A screen's view of one value of the active vessel, re-read whenever the keys change.

import {useStored} from '../base/use_stored';
import {type VehicleKey, valueOrDefault} from './config_keys';

const parsers = new Map<VehicleKey, (text: string | null) => string>();

function parserOf(key: VehicleKey): (text: string | null) => string {
  let parse = parsers.get(key);
  if (!parse) {
    parse = (text) => valueOrDefault(key, text);
    parsers.set(key, parse);
  }
  return parse;
}

/** A screen's view of one value of the active vessel (the default when unset). */
export function useVesselValue(key: VehicleKey): string {
  return useStored(key, parserOf(key));
}
