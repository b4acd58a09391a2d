#!/usr/bin/python3
"""Seeds of the fuzz target actionfile (run from anywhere; writes into fuzz/corpus/actionfile/).

Action files as a framework application keeps them: script items with every element, nested
children and break lines, in UTF-8 and in windows-1250, and a few damaged forms (values of the
wrong sort, unknown elements, no Actions element)."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(os.path.dirname(HERE), 'corpus', 'actionfile')
os.makedirs(CORPUS, exist_ok=True)
for name in os.listdir(CORPUS):
    os.remove(os.path.join(CORPUS, name))

FULL = '''<?xml version="1.0" encoding="UTF-8"?>
<ActionFile>
  <Actions>
    <Action>
      <name>Events</name><typeobject>100</typeobject><caption>Události</caption><state>1</state>
      <Children>
        <Action><name>Save</name><caption>Při uložení</caption><scriptfilename>{scr}/save.js</scriptfilename>
          <state>0</state><Breaks><Line>3</Line><Line>7</Line></Breaks>
          <Children><Action><name>Vnořená</name><caption>V</caption><state>1</state></Action></Children></Action>
        <Action><name>Delete</name><caption>Při smazání</caption><state>1</state><datadd>1.2.2024</datadd></Action>
      </Children>
    </Action>
    <Action><name>Tisk</name><typeobject>101</typeobject><caption>Tisk seznamu</caption><scriptfilename>tisk.js</scriptfilename>
      <creator>Jana Nováková</creator><email>jana@example.cz</email><web>https://example.cz</web><icon>AAECAw==</icon>
      <description>Vytiskne
seznam</description><cancreateto>100;101</cancreateto></Action>
  </Actions>
</ActionFile>
'''
CP1250 = '''<?xml version="1.0" encoding="windows-1250"?>
<akce><Actions><Action><name>Žluťoučký kůň</name><caption>Úpěl ďábelské ódy</caption><state>1</state></Action></Actions></akce>
'''
DAMAGED = '''<a><ACTIONS><action><NAME>x</NAME><state>99999999999999</state><typeobject>abc</typeobject>
<datadd>31.2.2024</datadd><icon>***</icon><Breaks><Line>q</Line><Line>-1</Line></Breaks><Neznámý/></action>
<Other/></ACTIONS><Actions><Action><name>druhý</name></Action></Actions></a>
'''
NO_ACTIONS = '<ActionFile><Scripts/></ActionFile>'
CONTROLS = ('<a><Actions><Action><name> x&#13;y </name><description>a&#13;&#10;b&#9;</description>'
            '<caption>&#1;</caption></Action></Actions></a>')

for name, text, encoding in (('full.xml', FULL, 'utf-8'), ('cp1250.xml', CP1250, 'cp1250'),
                             ('damaged.xml', DAMAGED, 'utf-8'), ('noactions.xml', NO_ACTIONS, 'utf-8'), ('controls.xml', CONTROLS, 'utf-8')):
    with open(os.path.join(CORPUS, name), 'wb') as f:
        f.write(text.encode(encoding))
