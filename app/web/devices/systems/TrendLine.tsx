// A small line chart of readings over time: the line with a fading area under it, a dot at the
// last value, the high and low labels, the first point's time and "now", and the nearest reading
// while hovered.

import {type MouseEvent, useId, useState} from 'react';

import {formatTrendValue, nearestPoint, TREND_HEIGHT, TREND_WIDTH, type TrendPoint, trendGeometry} from './trend';

export interface TrendLineProps {
  points: readonly TrendPoint[];
  color: string;
  unit: string;
  height?: number;
  formatValue?: (v: number) => string;
}

const clock = (t: number) => new Date(t).toLocaleTimeString([], {hour: '2-digit', minute: '2-digit'});

export function TrendLine({points, color, unit, height = 64, formatValue = formatTrendValue}: TrendLineProps) {
  const gradient = useId();
  const [hover, setHover] = useState<TrendPoint | null>(null);
  const geometry = trendGeometry(points);
  if (geometry === null) return null;
  const {xy, lo, hi} = geometry;
  const line = xy.map(({x, y}) => `${x.toFixed(1)},${y.toFixed(1)}`).join(' ');
  const first = xy[0] as {x: number};
  const last = xy[xy.length - 1] as {x: number; y: number};
  const area = `M${first.x.toFixed(1)},${TREND_HEIGHT} L${line.replaceAll(' ', ' L')} L${last.x.toFixed(1)},${TREND_HEIGHT} Z`;
  const t0 = Math.min(...points.map((p) => p.t));
  const t1 = Math.max(...points.map((p) => p.t));
  const onMove = (event: MouseEvent<SVGSVGElement>) => {
    const box = event.currentTarget.getBoundingClientRect();
    const share = box.width > 0 ? (event.clientX - box.left) / box.width : 1;
    setHover(nearestPoint(points, t0 + share * (t1 - t0)) ?? null);
  };
  return (
    <figure className="trend-line">
      <div className="trend-labels">
        <span>{`${formatValue(hi)} ${unit}`.trim()}</span>
        <span>{`${formatValue(lo)} ${unit}`.trim()}</span>
      </div>
      <svg
        viewBox={`0 0 ${TREND_WIDTH} ${TREND_HEIGHT}`}
        preserveAspectRatio="none"
        height={height}
        role="img"
        aria-label={`Trend ${formatValue(lo)} to ${formatValue(hi)} ${unit}`.trim()}
        onMouseMove={onMove}
        onMouseLeave={() => setHover(null)}
      >
        <defs>
          <linearGradient id={gradient} x1="0" y1="0" x2="0" y2="1">
            <stop offset="0%" stopColor={color} stopOpacity={0.32} />
            <stop offset="100%" stopColor={color} stopOpacity={0} />
          </linearGradient>
        </defs>
        <path d={area} fill={`url(#${gradient})`} stroke="none" />
        <polyline points={line} fill="none" stroke={color} strokeWidth={1.5} />
        <circle cx={last.x} cy={last.y} r={2.5} fill={color} />
      </svg>
      <figcaption className="trend-axis">
        <span>{clock(t0)}</span>
        {hover ? <span className="trend-hover">{`${formatValue(hover.v)} ${unit} · ${clock(hover.t)}`}</span> : null}
        <span>now</span>
      </figcaption>
    </figure>
  );
}
