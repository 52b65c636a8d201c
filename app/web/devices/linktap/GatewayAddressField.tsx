// The gateway address in a LinkTap valve's health check: typed in, or found by a scan of this
// network; a changed address is stored for the vessel (and given to the vessel's hub) and the check
// runs again.

import {useState} from 'react';
import {messageOf} from '../../base/errors';
import {invokeNative} from '../../platform/bridge';
import {isDesktopShell} from '../../platform/hosts';
import {LimitNote, TEXT_LIMITS} from '../../ui/LimitNote';
import {setVesselValue, vesselValue} from '../../vessel/config_keys';
import {giveHubGateway} from './hub_gateway';
import {FIELD_HELP, FIELD_LABEL, gatewayFound, gatewaysFound, NO_GATEWAY_FOUND, scanError} from './texts';

export function GatewayAddressField({onChanged}: {onChanged: () => void}) {
  const [value, setValue] = useState(() => vesselValue('lt_gateway_ip'));
  const [scanning, setScanning] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const [found, setFound] = useState<string[]>([]);

  const commit = (address: string) => {
    const trimmed = address.trim();
    setValue(trimmed);
    if (trimmed === vesselValue('lt_gateway_ip').trim()) return;
    setVesselValue('lt_gateway_ip', trimmed);
    void giveHubGateway(trimmed).then((note) => note !== null && setMessage(note));
    onChanged();
  };

  const scan = async () => {
    setScanning(true);
    setMessage(null);
    setFound([]);
    try {
      const addresses = await invokeNative('discover_gateway');
      if (addresses.length === 0) setMessage(NO_GATEWAY_FOUND);
      else if (addresses.length === 1) {
        const [only] = addresses as [string];
        setMessage(gatewayFound(only));
        commit(only);
      } else {
        setMessage(gatewaysFound(addresses.length));
        setFound(addresses);
      }
    } catch (failure) {
      setMessage(scanError(messageOf(failure, String(failure))));
    } finally {
      setScanning(false);
    }
  };

  return (
    <div className="form-steps">
      <label>
        {FIELD_LABEL}
        <input
          maxLength={TEXT_LIMITS.host}
          className="form-input"
          value={value}
          placeholder="e.g. 192.168.1.100"
          onChange={(e) => setValue(e.target.value)}
          onBlur={() => commit(value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') commit(value);
          }}
        />
      </label>
      <LimitNote length={value.length} max={TEXT_LIMITS.host} />
      {isDesktopShell() ? (
        <button type="button" className="btn-secondary" disabled={scanning} onClick={() => void scan()}>
          {scanning ? 'Scanning…' : '📡 Scan'}
        </button>
      ) : null}
      {message !== null ? <p>{message}</p> : null}
      {found.map((address) => (
        <button key={address} type="button" onClick={() => commit(address)}>
          {address}
        </button>
      ))}
      <p>{FIELD_HELP}</p>
    </div>
  );
}
