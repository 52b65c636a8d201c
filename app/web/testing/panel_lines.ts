// A panel line of the planner as the text a person reads, for tests that compare sentences.

import type {PanelLine} from '../planner/depth_check/texts';

export const lineText = (line: PanelLine): string => line.segments.map((s) => s.text).join('');
