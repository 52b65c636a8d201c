// The map's layers control as a person uses it: opening it, choosing a view, the seamarks a chart
// already draws, the relief's opacity and the inland overlay, each choice kept in the map's prefs.

import {fireEvent, render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {useState} from 'react';
import {describe, expect, it} from 'vitest';

import {localStore} from '../../base/storage';
import {useStored} from '../../base/use_stored';
import {IENC_LABEL, LayersControl, MAP_LAYERS, SEAMARKS_LABEL} from './LayersControl';
import {MAP_VIEW_KEY, type MapPrefs, parseMapPrefs, saveMapPrefs} from './map_prefs';

const HERE = 'Chart here: NOAA’s own chart render';

/** The control as the map holds it: its prefs from storage, its own open state. */
function Holder() {
  const prefs = useStored(MAP_VIEW_KEY, parseMapPrefs);
  const [open, setOpen] = useState(false);
  return <LayersControl prefs={prefs} open={open} onOpen={setOpen} here={HERE} />;
}

const stored = () => parseMapPrefs(localStore.text(MAP_VIEW_KEY));
const button = () => screen.getByRole('button', {name: MAP_LAYERS});
const seamarks = () => screen.getByRole('checkbox', {name: new RegExp(SEAMARKS_LABEL.replace(/[()]/g, '\\$&'))});

describe('the layers control', () => {
  it('opens with what the view shows here, keeps the view chosen, and stays lit off the default view', async () => {
    const user = userEvent.setup();
    render(<Holder />);
    expect(button().getAttribute('aria-expanded')).toBe('false');
    expect(button().className).toBe('mini-map-layers-button');
    expect(screen.queryByRole('region', {name: MAP_LAYERS})).toBeNull();
    await user.click(button());
    expect(button().getAttribute('aria-expanded')).toBe('true');
    expect(screen.getByText(HERE)).toBeTruthy();
    expect((screen.getByRole('radio', {name: 'Hybrid'}) as HTMLInputElement).checked).toBe(true);
    await user.click(screen.getByRole('radio', {name: 'Street'}));
    expect(stored().view).toBe('street');
    await user.click(button());
    expect(screen.queryByRole('region', {name: MAP_LAYERS})).toBeNull();
    expect(button().className).toBe('mini-map-layers-button mini-map-layers-on');
  });

  it.each([
    ['chart', true, true, false, 'Already drawn by the chart'],
    ['hybrid', true, true, false, 'Already drawn by the chart'],
    ['street', true, false, true, 'Buoys and lights, crowd-mapped'],
    ['satellite', false, false, false, 'Buoys and lights, crowd-mapped'],
  ] as const)(
    'in the %s view with seamarks %s offers them disabled %s, checked %s',
    async (view, on, disabled, checked, note) => {
      saveMapPrefs({...parseMapPrefs(null), view, seamarks: on});
      const user = userEvent.setup();
      render(<Holder />);
      await user.click(button());
      expect([(seamarks() as HTMLInputElement).disabled, (seamarks() as HTMLInputElement).checked]).toEqual([
        disabled,
        checked,
      ]);
      expect(screen.getByText(note)).toBeTruthy();
    },
  );

  it('shows the relief’s opacity only in the relief view, kept within 30 to 100 %', async () => {
    const user = userEvent.setup();
    render(<Holder />);
    await user.click(button());
    expect(screen.queryByRole('slider')).toBeNull();
    await user.click(screen.getByRole('radio', {name: 'Relief'}));
    fireEvent.change(screen.getByRole('slider'), {target: {value: '45'}});
    expect(stored().reliefOpacity).toBe(45);
    expect(screen.getByText('45%')).toBeTruthy();
  });

  it('adds the inland charts on top and takes them away again', async () => {
    const user = userEvent.setup();
    render(<Holder />);
    await user.click(button());
    const inland = screen.getByRole('checkbox', {name: new RegExp(IENC_LABEL.replace(/[()]/g, '\\$&'))});
    await user.click(inland);
    expect(stored()).toMatchObject({ienc: true} satisfies Partial<MapPrefs>);
    expect(button().className).toBe('mini-map-layers-button mini-map-layers-on');
    await user.click(inland);
    expect(stored().ienc).toBe(false);
  });
});
