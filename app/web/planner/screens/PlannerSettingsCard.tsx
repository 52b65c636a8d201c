// The Trip Settings page's planner settings: the boat's draft, clearance under the keel, default
// speed and height in the planner's units, the units themselves and the routing model.

import './planner.css';

import {type KeyboardEvent, useState} from 'react';

import {localStore} from '../../base/storage';
import {useStored} from '../../base/use_stored';
import {
  depthUnit,
  PLANNER_SETTINGS_KEY,
  type PlannerSettings,
  parsePlannerSettings,
  type RoutingModel,
  SETTING_LIMITS,
  savePlannerSettings,
  storedPlannerSettings,
} from '../route/planner_settings';
import {
  type DepthUnit,
  type DistanceUnit,
  formatDepth,
  formatSpeed,
  METRES_PER_FOOT,
  parseDepthInput,
  parseSpeedInput,
  speedInputText,
  UNIT_TABLE,
} from '../route/units';

const MODELS: {model: RoutingModel; label: string; hint: string}[] = [
  {model: 'auto', label: 'Automatic', hint: 'Let the planner pick. Recommended.'},
  {
    model: 'graph',
    label: 'Routing graph',
    hint: 'Fast, follows charted channels. Falls back where it has no coverage.',
  },
  {
    model: 'raster',
    label: 'Chart raster',
    hint: 'The original router. Slower, and queries the chart service every route.',
  },
];
export const MODEL_NOTE =
  ' Every model checks your route against the same charted depths, with the same draft and clearance — this changes how the route is worked out, not what counts as safe water.';
export const NO_DRAFT_NOTE =
  'Draft is how deep your hull reaches below the waterline. Until it’s set, nothing here can compare your route against charted depths.';
export const NO_CLEARANCE_NOTE =
  'Charted depths along your route are compared against your draft alone — no clearance under the keel is set, so nothing is added to it. Charted depths are measured below chart datum, so a low tide leaves less water than the chart shows.';
export const CLEARANCE_NOTE =
  'Charted depths along your route are compared against your draft plus the clearance you want under the keel. Charted depths are measured below chart datum, so a low tide leaves less water than the chart shows.';

const PLACEHOLDERS: Record<DepthUnit, [string, string, string, string]> = {
  ft: ['e.g. 4.5', 'e.g. 2', 'e.g. 6', 'e.g. 18'],
  m: ['e.g. 1.4', 'e.g. 0.6', 'e.g. 6', 'e.g. 5.5'],
};

interface Fields {
  draft: string;
  clearance: string;
  speed: string;
  height: string;
}

export function depthInputText(metres: number | null, unit: DepthUnit): string {
  if (metres === null) return '';
  return unit === 'ft'
    ? String(Math.round((metres / METRES_PER_FOOT) * 10) / 10)
    : String(Math.round(metres * 100) / 100);
}

const depthUnitOf = (unit: DistanceUnit): DepthUnit => (unit === 'metric' ? 'm' : 'ft');

function fieldsOf(settings: PlannerSettings, unit: DepthUnit): Fields {
  return {
    draft: depthInputText(settings.draftM, unit),
    clearance: depthInputText(settings.keelClearanceM, unit),
    speed: speedInputText(settings.defaultSpeedKts, settings.distanceUnit),
    height: depthInputText(settings.vesselHeightM, unit),
  };
}

/** The fields read back in their units; an invalid entry clears that setting. */
function withFields(settings: PlannerSettings, fields: Fields, unit: DepthUnit): PlannerSettings {
  return {
    ...settings,
    draftM: parseDepthInput(fields.draft, unit, SETTING_LIMITS.draftM),
    keelClearanceM: parseDepthInput(fields.clearance, unit, SETTING_LIMITS.keelClearanceM),
    defaultSpeedKts: (() => {
      const knots = parseSpeedInput(fields.speed, settings.distanceUnit);
      return knots !== null && knots <= SETTING_LIMITS.defaultSpeedKts ? knots : null;
    })(),
    vesselHeightM: parseDepthInput(fields.height, unit, SETTING_LIMITS.vesselHeightM),
  };
}

/**
 * Why a field cannot be saved as typed, by field; empty when every one can. A field left blank is
 * no problem (it clears that setting); text that is not a number, or one out of range, is refused
 * with the range rather than dropped without a word.
 */
export function fieldProblems(
  fields: Fields,
  unit: DepthUnit,
  distanceUnit: DistanceUnit,
): Partial<Record<keyof Fields, string>> {
  const read = withFields(parsePlannerSettings({distanceUnit}), fields, unit);
  const toUnit = (metres: number) => (unit === 'ft' ? Math.round(metres / METRES_PER_FOOT) : metres);
  const speedMax = Math.floor(speedInputTextNumber(SETTING_LIMITS.defaultSpeedKts, distanceUnit));
  const ranges: Record<keyof Fields, [number | null, string]> = {
    draft: [read.draftM, `more than 0 and at most ${toUnit(SETTING_LIMITS.draftM)} ${unit}`],
    clearance: [read.keelClearanceM, `more than 0 and at most ${toUnit(SETTING_LIMITS.keelClearanceM)} ${unit}`],
    speed: [read.defaultSpeedKts, `more than 0 and at most ${speedMax} ${UNIT_TABLE[distanceUnit].speed}`],
    height: [read.vesselHeightM, `more than 0 and at most ${toUnit(SETTING_LIMITS.vesselHeightM)} ${unit}`],
  };
  const problems: Partial<Record<keyof Fields, string>> = {};
  for (const name of Object.keys(ranges) as (keyof Fields)[]) {
    const text = fields[name].trim();
    const [value, range] = ranges[name];
    if (text === '' || value !== null) continue;
    problems[name] = Number.isFinite(Number(text))
      ? `${text} is out of range — enter a number ${range}, or leave it blank.`
      : `“${text}” isn’t a number — enter a number ${range}, or leave it blank.`;
  }
  return problems;
}

const speedInputTextNumber = (knots: number, distanceUnit: DistanceUnit) => Number(speedInputText(knots, distanceUnit));

export function PlannerSettingsCard() {
  const settings = useStored(PLANNER_SETTINGS_KEY, (text) => {
    let value: unknown = null;
    try {
      value = text === null ? null : JSON.parse(text);
    } catch {
      value = null;
    }
    return storedPlannerSettings(value);
  });
  // With nothing stored yet the app-wide unit decides feet or metres.
  const unit = localStore.text(PLANNER_SETTINGS_KEY) === null ? depthUnit() : depthUnitOf(settings.distanceUnit);
  const [fields, setFields] = useState<Fields | null>(null);
  const speedUnit = UNIT_TABLE[settings.distanceUnit].speed;
  const problems = fields ? fieldProblems(fields, unit, settings.distanceUnit) : {};
  const [shown, setShown] = useState(false);
  const save = () => {
    if (fields && Object.keys(fieldProblems(fields, unit, settings.distanceUnit)).length > 0) {
      // Nothing is saved while a field holds what it cannot: each says why under it.
      setShown(true);
      return;
    }
    if (fields) savePlannerSettings(withFields(settings, fields, unit));
    setFields(null);
    setShown(false);
  };
  const keys = (event: KeyboardEvent) => {
    if (event.key === 'Enter') save();
    if (event.key === 'Escape') setFields(null);
  };
  const placeholders = PLACEHOLDERS[unit];
  const rows: [keyof Fields, string, string][] = [
    ['draft', `Boat draft (${unit})`, placeholders[0]],
    ['clearance', `Clearance under keel (${unit})`, placeholders[1]],
    ['speed', `Default speed (${speedUnit})`, placeholders[2]],
    ['height', `Vessel height (${unit})`, placeholders[3]],
  ];
  const chosen = MODELS.find((m) => m.model === settings.routingModel) ?? MODELS[0];
  return (
    <section className="glass-card planner-settings" aria-label="Planner settings">
      <header>
        <h3>Planner settings</h3>
        {!fields && (
          <button type="button" onClick={() => setFields(fieldsOf(settings, unit))}>
            {settings.draftM === null ? 'Set draft' : 'Edit'}
          </button>
        )}
      </header>
      {fields ? (
        <div className="planner-settings-fields">
          {rows.map(([name, label, placeholder]) => (
            <div key={name} className="planner-field">
              <label>
                {label}
                <input
                  type="text"
                  inputMode="decimal"
                  maxLength={12}
                  aria-invalid={shown && problems[name] !== undefined}
                  value={fields[name]}
                  placeholder={placeholder}
                  onKeyDown={keys}
                  onChange={(event) => setFields({...fields, [name]: event.target.value})}
                />
              </label>
              {shown && problems[name] && (
                <span className="planner-field-problem" role="alert">
                  {problems[name]}
                </span>
              )}
            </div>
          ))}
          <button type="button" onClick={save}>
            Save
          </button>
          <button
            type="button"
            onClick={() => {
              setFields(null);
              setShown(false);
            }}
          >
            Cancel
          </button>
        </div>
      ) : (
        <dl>
          <dt>Boat draft</dt>
          <dd>{formatDepth(settings.draftM, unit)}</dd>
          <dt>Clearance under keel</dt>
          <dd>{formatDepth(settings.keelClearanceM, unit)}</dd>
          <dt>Default speed</dt>
          <dd>
            {settings.defaultSpeedKts === null
              ? 'Not set'
              : formatSpeed(settings.defaultSpeedKts, settings.distanceUnit)}
          </dd>
          <dt>Vessel height</dt>
          <dd>{formatDepth(settings.vesselHeightM, unit)}</dd>
        </dl>
      )}
      <fieldset aria-label="Planner units">
        <legend>Units</legend>
        <div>
          {(Object.keys(UNIT_TABLE) as DistanceUnit[]).map((next) => (
            <button
              key={next}
              type="button"
              aria-pressed={settings.distanceUnit === next}
              onClick={() => {
                const read = fields ? withFields(settings, fields, unit) : settings;
                const saved = {...read, distanceUnit: next};
                savePlannerSettings(saved);
                if (fields) setFields(fieldsOf(saved, depthUnitOf(next)));
              }}
            >
              {`${UNIT_TABLE[next].label} (${UNIT_TABLE[next].distance}, ${UNIT_TABLE[next].speed})`}
            </button>
          ))}
        </div>
      </fieldset>
      <fieldset>
        <legend>Routing model</legend>
        {MODELS.map(({model, label}) => (
          <button
            key={model}
            type="button"
            aria-pressed={settings.routingModel === model}
            onClick={() => savePlannerSettings({...settings, routingModel: model})}
          >
            {label}
          </button>
        ))}
        <p>{chosen?.hint + MODEL_NOTE}</p>
      </fieldset>
      <p className="planner-settings-footnote">
        {settings.draftM === null
          ? NO_DRAFT_NOTE
          : settings.keelClearanceM === null
            ? NO_CLEARANCE_NOTE
            : CLEARANCE_NOTE}
      </p>
    </section>
  );
}
