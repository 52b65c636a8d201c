// A page with the app frame's header, built from the real modules, for what needs real widths.

import {provideStandIns} from '../stand_ins';
import '../../ui/theme.css';

import {createElement} from 'react';
import {createRoot} from 'react-dom/client';

import {Header} from '../../shell/Header';

// Where start-up has not run: its seams' stand-ins, which this page provides over where it needs more.
provideStandIns();

const root = document.getElementById('root');
if (root) createRoot(root).render(createElement(Header));
