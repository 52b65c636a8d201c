// One dashboard tile's card: coloured by its level, clickable (also by Enter and Space) when it
// has an action and is not being edited, with its header, value, secondary line, stats and footer.

import './metric_card.css';

import type {KeyboardEvent, ReactNode} from 'react';

/** How much a card's reading needs attention: alert, attention, normal, no data. */
export type Level = 'crit' | 'warn' | 'ok' | 'none';

export interface MetricStat {
  label: string;
  value: string;
  /** 0…100; clamped. */
  meter?: number;
  meterColor?: string;
}

export interface MetricBadge {
  t: string;
  c: string;
}

export interface MetricCardProps {
  icon: string;
  iconColor: string;
  title: string;
  badge?: MetricBadge | null;
  primary: string;
  /** The value's own colour, for a value that is itself a warning. */
  primaryColor?: string;
  unit?: string;
  secondary?: string;
  stats?: readonly MetricStat[];
  level: Level;
  onClick?: () => void;
  footer?: ReactNode;
  editControls?: ReactNode;
  children?: ReactNode;
}

const clamp = (n: number) => Math.max(0, Math.min(100, n));

export function MetricCard(props: MetricCardProps) {
  const {icon, iconColor, title, badge, primary, primaryColor, unit, secondary, stats, level, onClick, footer} = props;
  const {editControls} = props;
  const editing = editControls !== undefined && editControls !== null;
  const action = onClick && !editing ? onClick : undefined;
  const onKey = (event: KeyboardEvent) => {
    if (action && (event.key === 'Enter' || event.key === ' ')) {
      event.preventDefault();
      action();
    }
  };
  return (
    <article
      // A card with nothing to open does not lift under the pointer as one that opens does.
      className={`metric-card metric-${level}${editing ? ' metric-editing' : ''}${action ? '' : ' metric-static'}`}
      aria-label={title}
      {...(action ? {role: 'button', tabIndex: 0, onClick: action, onKeyDown: onKey} : {})}
    >
      <header className="metric-head">
        <span className="metric-icon" style={{color: iconColor}} aria-hidden="true">
          {icon}
        </span>
        <span className="metric-title">{title}</span>
        {editing ? (
          <span className="metric-edit">{editControls}</span>
        ) : badge ? (
          <span className="metric-badge" style={{background: badge.c}}>
            {badge.t}
          </span>
        ) : null}
      </header>
      <div className="metric-primary">
        <span className="metric-value" style={primaryColor ? {color: primaryColor} : undefined}>
          {primary}
        </span>
        {unit ? <span className="metric-unit">{unit}</span> : null}
      </div>
      {secondary ? <div className="metric-secondary">{secondary}</div> : null}
      {stats && stats.length > 0 ? (
        <dl className="metric-stats">
          {stats.map((stat) => (
            <div key={stat.label} className="metric-stat">
              <dt>{stat.label}</dt>
              <dd>
                {stat.value}
                {stat.meter !== undefined ? (
                  <meter
                    className="metric-meter"
                    min={0}
                    max={100}
                    value={clamp(stat.meter)}
                    aria-label={stat.label}
                    style={{accentColor: stat.meterColor ?? '#0b7a4c'}}
                  />
                ) : null}
              </dd>
            </div>
          ))}
        </dl>
      ) : null}
      {props.children}
      {footer ? <footer className="metric-footer">{footer}</footer> : null}
    </article>
  );
}
