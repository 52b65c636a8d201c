// The paths of the router agent's doors and of the cloud's agent calls. The agent serves the hub's
// own routes on the router, so these are hub-shaped paths that only the agent modules send; every
// other hub request is the hub client's.

/** The agent's liveness route, on both of its ports. */
export const AGENT_PING_PATH = '/api/hub/ping';
/** The prefix of the hub routes the agent serves from version 0.15.0. */
export const AGENT_HUB_ROUTES = '/api/hub';
/** Saltwhistler OS's description of itself. */
export const AGENT_OS_PATH = '/api/hub/os';
/** The agent's management door. */
export const AGENT_MGMT_PATH = '/cgi-bin/mgmt';
/** The agent's report relay, which sensors on the vessel's network may report to. */
export const AGENT_REPORT_PATH = '/cgi-bin/report';

/** The cloud's per-router management key. */
export const CLOUD_MGMT_KEY_PATH = '/api/hub-lite/mgmt-key';
/** The cloud's queue of commands for a router that is out of reach. */
export const CLOUD_COMMAND_PATH = '/api/hub-lite/command';
/** The cloud's device tokens for a router's agent (and a hub). */
export const CLOUD_ENROLL_PATH = '/api/hub-lite/enroll';
