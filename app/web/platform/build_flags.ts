// Fixed when the front end is built. This build is the one the desktop app embeds.

export type BuildTarget = 'native' | 'web';

export const buildTarget: BuildTarget = 'native';

/** Direct connections to LAN devices, LAN discovery and local polling are possible. */
export const isNativeBuild: boolean = buildTarget === 'native';

/** The stand-alone trip-planner deployment. */
export const isTripPlannerBuild: boolean = false;
