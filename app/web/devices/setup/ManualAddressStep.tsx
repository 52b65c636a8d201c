// The manual road's step for a device already on the boat's network: its address and, when it is
// locked, its password.

import {LimitNote, TEXT_LIMITS} from '../../ui/LimitNote';
import type {StepProps} from './shelly_form';
import {BackButton, PasswordEye, ProgressLine} from './step_parts';

export function ManualAddressStep({
  form,
  change,
  busy,
  go,
  progress,
  onConfigure,
}: StepProps & {progress: string; onConfigure: () => void}) {
  return (
    <div className="form-steps">
      <p>Enter the local IP address of your Shelly device on the network.</p>
      <label>
        Local IP Address
        <input
          maxLength={TEXT_LIMITS.host}
          value={form.address}
          placeholder="e.g. 192.168.1.50"
          onChange={(e) => change({address: e.target.value})}
        />
      </label>
      <LimitNote length={form.address.length} max={TEXT_LIMITS.host} />
      <label>
        Shelly Device Password (Optional)
        <input
          maxLength={TEXT_LIMITS.password}
          type={form.showPassword ? 'text' : 'password'}
          value={form.devicePassword}
          placeholder="Leave blank if no auth enabled"
          onChange={(e) => change({devicePassword: e.target.value})}
        />
      </label>
      <LimitNote length={form.devicePassword.length} max={TEXT_LIMITS.password} />
      <PasswordEye form={form} change={change} />
      <button type="button" className="btn-primary" disabled={busy || form.address.trim() === ''} onClick={onConfigure}>
        {busy ? 'Configuring...' : 'Configure Device'}
      </button>
      <ProgressLine progress={progress} />
      <BackButton to="selection" go={go} busy={busy} />
    </div>
  );
}
