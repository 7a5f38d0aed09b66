-- The device database the lane menu offers. The makers and devices here are made up: they
-- show every kind of parameter definition the picker reads, not any real instrument.
PRAGMA foreign_keys = OFF;
BEGIN TRANSACTION;

CREATE TABLE info (`commit` TEXT);
CREATE TABLE manufacturers (id INTEGER PRIMARY KEY, name TEXT);
CREATE TABLE devices (id INTEGER PRIMARY KEY, name TEXT, manufacturer_id INTEGER);
CREATE TABLE sections (id INTEGER PRIMARY KEY, name TEXT, device_id INTEGER);
CREATE TABLE parameters (
    id INTEGER UNIQUE,
    name TEXT,
    manufacturer_id INTEGER,
    device_id INTEGER,
    section_id INTEGER,
    cc_msb INTEGER,
    cc_lsb INTEGER,
    cc_min_value INTEGER,
    cc_max_value INTEGER,
    cc_default_value INTEGER,
    nrpn_msb INTEGER,
    nrpn_lsb INTEGER,
    nrpn_min_value INTEGER,
    nrpn_max_value INTEGER,
    nrpn_default_value INTEGER,
    code TEXT,
    description TEXT,
    orientation TEXT,
    usage TEXT);

INSERT INTO info VALUES ('sel-2026.12');

-- Byte order puts the capital V before the lower-case o.
INSERT INTO manufacturers VALUES (1, 'ostrava tone lab');
INSERT INTO manufacturers VALUES (2, 'Vellmar Instruments');

INSERT INTO devices VALUES (10, 'Korvo 8', 2);
INSERT INTO devices VALUES (11, 'Arcline', 2);
INSERT INTO devices VALUES (20, 'pulse box', 1);

-- Four sections: two share the prefix "Amp", one holds nothing.
INSERT INTO sections VALUES (100, 'Amp: Envelope', 10);
INSERT INTO sections VALUES (101, 'Amp: Level', 10);
INSERT INTO sections VALUES (102, 'Filter', 10);
INSERT INTO sections VALUES (103, 'Empty Bay', 10);

-- Columns: id, name, manufacturer, device, section; cc msb, lsb, min, max, default; nrpn msb, lsb,
-- min, max, default; code, description, orientation, usage.
INSERT INTO parameters VALUES (1000, 'Env: Attack',   2, 10, 100, 73,  NULL, 0,   127, 64,   NULL, NULL, NULL, NULL, NULL, 'EATK', 'Attack time of the envelope', NULL, NULL);
INSERT INTO parameters VALUES (1001, 'Env: Decay',    2, 10, 100, 75,  NULL, 0,   127, NULL, 1,    10,   0,    127,  NULL, 'EDCY', NULL, NULL, NULL);
INSERT INTO parameters VALUES (1002, 'LFO: Rate',     2, 10, 100, 76,  NULL, 0,   127, 0,    NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO parameters VALUES (1003, 'LFO: Depth',    2, 10, 100, 77,  NULL, 0,   127, 0,    NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO parameters VALUES (1004, 'Drive',         2, 10, 100, 78,  NULL, 0,   127, 0,    NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO parameters VALUES (1010, 'Bias',          2, 10, 101, 80,  NULL, 64,  127, 100,  NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO parameters VALUES (1011, 'Pan',           2, 10, 101, 10,  NULL, 0,   127, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 'Centered', NULL);
INSERT INTO parameters VALUES (1012, 'Fixed',         2, 10, 101, 20,  NULL, 5,   5,   5,    NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO parameters VALUES (1020, 'Cutoff Fine',   2, 10, 102, 16,  48,   0,   127, 100,  NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO parameters VALUES (1021, 'Resonance',     2, 10, 102, NULL, NULL, NULL, NULL, NULL, 3,   7,    0,    127,  0,    NULL, NULL, NULL, NULL);
INSERT INTO parameters VALUES (1022, 'Wave',          2, 10, 102, 70,  NULL, 0,   127, 0,    NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, '0-31:Saw;32-63:Square;64~127:Noise');
INSERT INTO parameters VALUES (1023, 'Sync',          2, 10, 102, 71,  NULL, 0,   1,   0,    NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, '1:On');
-- Parameters of the device that belong to no section.
INSERT INTO parameters VALUES (1030, 'Macro Morph',   2, 10, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO parameters VALUES (1031, 'CC 74',         2, 10, NULL, 74, NULL, 0,   127, 0,    NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO parameters VALUES (1032, NULL,            2, 10, NULL, 90, NULL, 0,   127, 0,    NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);

INSERT INTO parameters VALUES (1100, 'Glide',         2, 11, NULL, 5,  NULL, 0,   127, 0,    NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO parameters VALUES (2000, 'Tone',          1, 20, NULL, 74, NULL, 0,   127, 64,   NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);

COMMIT;
