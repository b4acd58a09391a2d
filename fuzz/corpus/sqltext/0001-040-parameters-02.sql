
INSERT INTO syspar (ident, typobj, nazpar, typpar, defval, glopar, cappar, hlpint, reftrg, stdusr) VALUES (393, 300, 'skupar', 5, NULL, 300, 'Skupina', 0, NULL, 0);
INSERT INTO syspar (ident, typobj, nazpar, typpar, defval, glopar, cappar, hlpint, reftrg, stdusr) VALUES (394, 300, 'hodpar', 1, NULL, 0, 'Hodnota', 0, NULL, 0);
INSERT INTO syspar (ident, typobj, nazpar, typpar, defval, glopar, cappar, hlpint, reftrg, stdusr) VALUES (395, 300, 'nazpar', 1, NULL, 0, 'Název', 0, NULL, 0);
        