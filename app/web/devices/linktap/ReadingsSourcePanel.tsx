// Where a vessel's LinkTap readings come from: the gateway on the boat's network and the cloud's
// readings away from it. The switches belong to this device and serve every valve of the vessel.

import {emitSettingsUpdated} from '../../base/events';
import {localStore} from '../../base/storage';
import {useStoredText} from '../../base/use_stored';
import {isNativeBuild} from '../../platform/build_flags';
import {useVesselValue} from '../../vessel/use_vessel_value';
import {
  SOURCE_CLOUD,
  SOURCE_INTRO,
  SOURCE_LOCAL,
  SOURCE_LOCAL_NEEDS_IP,
  SOURCE_NOTE,
  SOURCE_SHARED,
  SOURCE_TITLE,
} from './texts';

const store = (key: string, on: boolean) => {
  localStore.setText(key, on ? 'true' : 'false');
  emitSettingsUpdated();
};

export function ReadingsSourcePanel({multipleValves}: {multipleValves: boolean}) {
  const local = useStoredText('lt_is_local_polling') === 'true';
  const cloud = useStoredText('lt_is_cloud_polling') === 'true';
  const noAddress = useVesselValue('lt_gateway_ip').trim() === '';
  return (
    <section className="form-steps" aria-label={SOURCE_TITLE}>
      <h4>{SOURCE_TITLE}</h4>
      <p>{SOURCE_INTRO}</p>
      {multipleValves ? <p>{SOURCE_SHARED}</p> : null}
      {isNativeBuild ? (
        <label title={noAddress ? SOURCE_LOCAL_NEEDS_IP : undefined} style={{opacity: noAddress ? 0.5 : 1}}>
          <input
            type="checkbox"
            checked={local}
            disabled={noAddress}
            onChange={(e) => store('lt_is_local_polling', e.target.checked)}
          />
          {SOURCE_LOCAL}
        </label>
      ) : null}
      <label>
        <input type="checkbox" checked={cloud} onChange={(e) => store('lt_is_cloud_polling', e.target.checked)} />
        {SOURCE_CLOUD}
      </label>
      <p>{SOURCE_NOTE}</p>
    </section>
  );
}
