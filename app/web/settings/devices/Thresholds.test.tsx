// The battery thresholds of the Devices tab: a preset fills them, an edit rounds and reads Custom.

import {screen} from '@testing-library/react';
import {describe, expect, it} from 'vitest';
import {mountDevicesTab, vessel} from '../../testing/devices_tab';

const mount = mountDevicesTab;

describe('the thresholds', () => {
  it('AGM on 24 V fills the thresholds; editing one rounds it and reads Custom', async () => {
    vessel([]);
    const {user} = mount();
    await user.click(screen.getByRole('tab', {name: 'Advanced Options'}));
    await user.selectOptions(screen.getByLabelText('System'), '24');
    await user.selectOptions(screen.getByLabelText('Battery Type'), 'agm');
    expect(
      ['lt_batt_crit_v', 'lt_batt_low_v', 'lt_batt_normal_v', 'lt_batt_charge_v', 'lt_batt_over_v'].map((k) =>
        localStorage.getItem(k),
      ),
    ).toEqual(['23.6', '24', '25.6', '27.2', '29.4']);
    const low = screen.getByLabelText(/^Low Voltage/, {selector: 'input[min="8"]'});
    await user.clear(low);
    await user.type(low, '24.44');
    expect(localStorage.getItem('lt_batt_low_v')).toBe('24.4');
    expect((screen.getByLabelText('Battery Type') as HTMLSelectElement).value).toBe('custom');
  });
});
