// The depth check as the planner runs it: ENC Direct samplers behind the prepared depth tiles, the
// charted-danger search, then two notes that never change the verdicts (survey bathymetry where
// the chart is silent, and the survey quality of the water crossed).

import {type ChartEnv, pageChartEnv} from '../charts/chart_env';
import {errorText} from '../charts/common';
import {makeDepthTileSampler, withFallback} from '../charts/depth_tiles';
import {makeDepthSamplers} from '../charts/enc_direct';
import {makeHazardQuery} from '../charts/hazards';
import {makeQualityQuery, type QualityResult} from '../charts/quality';
import {type SurveyNote, surveyBathymetryAt} from '../charts/survey_tiles';
import {clearanceOrZero, type PlannerSettings} from '../route/planner_settings';
import {densifyRoute, type Route} from '../route/route_model';
import {checkRouteDepths, type DepthCheckResult} from './depth_check';

export interface DepthCheckRun {
  result: DepthCheckResult | null;
  survey: SurveyNote | null;
  quality: QualityResult | null;
  error: string | null;
  running: boolean;
}

export interface DepthCheckRunner {
  /** Null when a run is already going, or the route or the settings cannot be checked. */
  run(route: Route, settings: PlannerSettings, onUpdate?: (run: DepthCheckRun) => void): Promise<DepthCheckRun | null>;
  readonly running: boolean;
}

export function makeDepthCheckRunner(env: ChartEnv = pageChartEnv()): DepthCheckRunner {
  let running = false;
  return {
    get running() {
      return running;
    },
    async run(route, settings, onUpdate = () => {}) {
      if (running || route.waypoints.length < 2 || settings.draftM === null) return null;
      running = true;
      const state: DepthCheckRun = {result: null, survey: null, quality: null, error: null, running: true};
      const publish = () => onUpdate({...state});
      try {
        publish();
        const samplers = makeDepthSamplers(env);
        const hazards = makeHazardQuery({env});
        try {
          state.result = await checkRouteDepths(route, {
            draftM: settings.draftM,
            keelClearanceM: clearanceOrZero(settings),
            stepM: 100,
            sampler: samplers.sampler,
            batchSampler: withFallback(makeDepthTileSampler(env), samplers.batchSampler),
            hazardSource: (points, call) => hazards(points, call),
          });
        } catch (error) {
          state.error = errorText(error);
          return state;
        }
        publish();
        const unknown = state.result.samples.filter((s) => s.verdict === 'unknown');
        if (unknown.length > 0) {
          try {
            state.survey = await surveyBathymetryAt(unknown, state.result.requiredDepthM, env);
          } catch {
            state.survey = null;
          }
          publish();
        }
        try {
          state.quality = await makeQualityQuery({env})(densifyRoute(route, 100));
        } catch {
          state.quality = null;
        }
        return state;
      } finally {
        running = false;
        state.running = false;
        publish();
      }
    },
  };
}
